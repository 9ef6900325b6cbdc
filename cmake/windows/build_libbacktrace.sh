#!/bin/sh
# Builds libbacktrace for x86_64-w64-mingw32 from the GCC source tarball of
# the cross compiler's own version (Debian's gcc-N-source), as a static
# library with its header and licence:
#   <prefix>/lib/libbacktrace.a
#   <prefix>/include/backtrace.h, backtrace-supported.h, gstdint.h
#   <prefix>/LICENSE (the licence text of libbacktrace's sources)
#
# usage: build_libbacktrace.sh PREFIX [C-COMPILER]
# The tarball is the one gcc-N-source installs in /usr/src/gcc-N/, N the
# major version of the compiler, unless VELK_GCC_SOURCE_TARBALL names
# another.
set -eu

prefix=$1
cc=${2:-x86_64-w64-mingw32-gcc-posix}
version=$("$cc" -dumpversion)  # "12-posix" from Debian's mingw-w64
major=${version%%[!0-9]*}
if [ -z "${VELK_GCC_SOURCE_TARBALL:-}" ]; then
  for candidate in /usr/src/gcc-"$major"/gcc-*.tar.xz; do VELK_GCC_SOURCE_TARBALL=$candidate; done
fi
tarball=${VELK_GCC_SOURCE_TARBALL:-/usr/src/gcc-$major/gcc-$major.tar.xz}
host=x86_64-w64-mingw32

if [ ! -r "$tarball" ]; then
  echo "build_libbacktrace.sh: $tarball not found; install gcc-$major-source, the GCC sources of $cc" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velk-libbacktrace.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Only libbacktrace and the auxiliary scripts its configure looks for in the
# directory above it.
top=$(tar -tJf "$tarball" | head -n 1 | cut -d/ -f1)
tar -xJf "$tarball" -C "$work" \
  "$top/libbacktrace" "$top/include" "$top/config" \
  "$top/config.guess" "$top/config.sub" "$top/install-sh" "$top/ltmain.sh" \
  "$top/missing" "$top/mkinstalldirs" "$top/compile" "$top/depcomp" \
  "$top/config-ml.in"

mkdir "$work/build"
cd "$work/build"
# The library goes into a program that keeps debug information and is built
# without fused multiply-adds; neither matters to libbacktrace itself.  The
# temporary folder is mapped out of its file names, for reproducible bytes.
"$work/$top/libbacktrace/configure" --host=$host --disable-shared --enable-static \
  --disable-multilib CC="$cc" CFLAGS="-O2 -g -ffile-prefix-map=$work/=" >configure.log 2>&1 ||
  { cat configure.log >&2; exit 1; }
make -j"${VELK_BUILD_JOBS:-4}" libbacktrace.la >make.log 2>&1 ||
  { cat make.log >&2; exit 1; }

mkdir -p "$prefix/lib" "$prefix/include"
cp .libs/libbacktrace.a "$prefix/lib/"
cp "$work/$top/libbacktrace/backtrace.h" backtrace-supported.h "$prefix/include/"
# backtrace.h takes <stdint.h> through this header outside glibc.
printf '#include <stdint.h>\n' >"$prefix/include/gstdint.h"
# The licence is the comment at the head of each source file.
sed -n '2,/\*\//p' "$work/$top/libbacktrace/backtrace.h" | sed 's/^   //; s/ *\*\/$//' >"$prefix/LICENSE"
cp "$work/$top/libbacktrace/README" "$prefix/README"
