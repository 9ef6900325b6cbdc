# Tests of the arm64 build run under qemu-user: every aarch64 program that
# a test runs goes through qemu.sh, which names the emulator and the root
# of the target's libraries itself, so that nothing on the machine (no
# binfmt_misc registration) decides how an aarch64 program starts.
find_program(VELK_QEMU NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
if(NOT VELK_CROSS_SYSROOT)
  set(VELK_CROSS_SYSROOT /usr/aarch64-linux-gnu)
endif()
if(NOT EXISTS ${VELK_CROSS_SYSROOT}/lib/ld-linux-aarch64.so.1)
  message(FATAL_ERROR "${VELK_CROSS_SYSROOT} holds no aarch64 loader; install g++-aarch64-linux-gnu")
endif()
# The portable build's programs are static: they need no aarch64 library,
# and the emulator is given no root at all (qemu.sh's "none"), so that a
# program that did need one would not start.
if(VELK_PORTABLE)
  set(VELK_EMULATOR_ROOT none)
else()
  set(VELK_EMULATOR_ROOT ${VELK_CROSS_SYSROOT})
endif()
# The words before an aarch64 program and its arguments.  CMake puts them
# before the tests' own programs (and the listing of the GoogleTest cases);
# the end-to-end tests take them after --emulator.
set(VELK_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/qemu.sh ${VELK_QEMU} ${VELK_EMULATOR_ROOT})
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELK_EMULATOR})
set(VELK_E2E_EMULATOR --emulator ${VELK_EMULATOR} --)
