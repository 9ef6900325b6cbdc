# Cross build for 64-bit ARM Linux (aarch64) with Debian's cross compiler
# (g++-aarch64-linux-gnu, of the system's GCC version) and its libraries in
# /usr/aarch64-linux-gnu.  GCC's libbacktrace for aarch64 comes with the
# compiler's libgcc-N-dev-arm64-cross, where cmake/find_libbacktrace.cmake
# finds it as it finds the native one.  The tests run under qemu-user
# (cmake/arm64/qemu.cmake).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VELK_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${VELK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VELK_CROSS_TRIPLE}-g++)
# The folder of the target's C library, which the emulator takes as the
# root of the programs' loader and libraries.
set(VELK_CROSS_SYSROOT /usr/${VELK_CROSS_TRIPLE})

set(CMAKE_FIND_ROOT_PATH ${VELK_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
