#!/bin/sh
# Runs an aarch64 program of the arm64 build under qemu-user, the emulator
# named here rather than found by the kernel (no binfmt_misc registration
# is used or made):
#   qemu.sh EMULATOR ROOT PROGRAM [ARG...]
# EMULATOR is qemu-user's qemu-aarch64 (or qemu-aarch64-static), ROOT the
# folder of the target's loader and libraries (/usr/aarch64-linux-gnu), or
# "none" for the portable build's static programs: then the emulator gets
# no -L and no QEMU_LD_PREFIX, and looks for nothing outside the program.
# The program gets the caller's environment, limits, descriptors and
# signals, and its exit status or signal is the emulator's.
#
# The libraries that the program is to preload come in
# VELK_GUEST_LD_PRELOAD, which the program gets as LD_PRELOAD (and not
# itself): in LD_PRELOAD they would reach the machine's own loader, which
# starts this script and the emulator and cannot load aarch64 libraries.
# VELK_EMULATED_BY tells the program's tests that the emulator runs them
# (tests/support/emulator.h), for those that it cannot host.
set -eu
if [ $# -lt 3 ]; then
  echo "usage: qemu.sh EMULATOR ROOT PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
emulator=$1 root=$2
shift 2
export VELK_EMULATED_BY=qemu-user
unset QEMU_LD_PREFIX
if [ -n "${VELK_GUEST_LD_PRELOAD+set}" ]; then
  preload=$VELK_GUEST_LD_PRELOAD
  unset VELK_GUEST_LD_PRELOAD
  set -- -E "LD_PRELOAD=$preload" "$@"
fi
if [ "$root" != none ]; then
  set -- -L "$root" "$@"
fi
exec "$emulator" "$@"
