# One helper per kind of target, so every target gets the same flags.

set(VELK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wold-style-cast)
if(VELK_WERROR)
  list(APPEND VELK_WARNINGS -Werror)
endif()

# Exact floating point: every operation rounds on its own, no fused
# multiply-adds and no value-changing optimisations.  The traceback needs
# real frames for the program's routines, so no sibling-call elimination.
set(VELK_CODEGEN -ffp-contract=off -fno-fast-math -fno-optimize-sibling-calls -g)

# No build path in what the build makes: the debug information and any
# __FILE__ name the sources from the top of the tree (the traceback shows
# only the file name) and the build folder as ".", so two folders building
# one commit give the same bytes.  The build folder's map comes last: GCC
# takes the last map that matches, and the build folder may lie inside the
# source tree.
list(APPEND VELK_CODEGEN -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
     -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

# The hardening Debian gives its packages (VELK_HARDENING, on in the test,
# release and benchmark builds, so that the tests run the program that
# ships): stack protector, fortified C library calls, stack clash
# protection, control-flow protection, a position-independent executable,
# read-only relocations bound at start.
# Not with the sanitizers, whose run-times bring their own checks, and not
# for Windows, whose linker flags the toolchain file sets.
#
# Fortification at level 3 rather than 2: at level 2 every call of the
# program was either proved safe at compile time or left unchecked, as its
# sizes are known only at run time; level 3 checks those against the sizes
# the compiler can follow at run time.
#
# The control-flow marking that every object of the program and of the
# static libraries carries does not reach the executable on Debian 12 and 13:
# their C library's crti.o and crtn.o (the _init and _fini frames) lack it, and
# the linker marks an output only when every input is marked.
if(VELK_HARDENING AND NOT VELK_SANITIZE AND NOT VELK_BUILD_FUZZERS
   AND NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  list(APPEND VELK_CODEGEN -fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3
       -fstack-clash-protection
       -Wformat -Werror=format-security)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    list(APPEND VELK_CODEGEN -fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64")
    # AArch64's counterpart: return addresses signed (PAC) and branch
    # targets marked (BTI).  As with the x86 marking, the executable is
    # marked only when every input is: Debian 12's cross crt files,
    # libstdc++.a and libbacktrace.a are not (Debian 13's are).
    list(APPEND VELK_CODEGEN -mbranch-protection=standard)
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

# The portable build (VELK_PORTABLE, on in the portable presets) links the
# programs as static position-independent executables: the C library, the
# C++ library and GCC's support library inside, no program interpreter and
# no shared library, so that velk runs on any Linux of its architecture
# whatever C library it has, down to the oldest kernel that the static C
# library supports (CONTRIBUTING.md).  It is the release's program
# otherwise: the same objects, with the same hardening.
if(VELK_PORTABLE AND (NOT VELK_HARDENING OR VELK_SANITIZE OR VELK_BUILD_FUZZERS
                      OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux"))
  message(FATAL_ERROR "VELK_PORTABLE builds the hardened Linux program: set VELK_HARDENING, "
                      "without sanitizers or fuzzers")
endif()
# Every program of the build, then: CMake's link options for a PIE (which
# would otherwise come last and make it a dynamic one) give a static PIE.
if(VELK_PORTABLE)
  foreach(language C CXX)
    set(CMAKE_${language}_LINK_OPTIONS_PIE -fPIE -static-pie)
  endforeach()
endif()

# Undefined behaviour ends the program where it is found, as the address
# checks do: a finding that was only printed would let its test pass.
if(VELK_SANITIZE)
  list(APPEND VELK_CODEGEN -fsanitize=${VELK_SANITIZE} -fno-omit-frame-pointer)
  if(VELK_SANITIZE MATCHES "undefined")
    list(APPEND VELK_CODEGEN -fno-sanitize-recover=undefined)
  endif()
  add_link_options(-fsanitize=${VELK_SANITIZE})
endif()

# The fuzzers' build: every target gets the fuzzer's coverage
# instrumentation, and any sanitizer finding stops the run instead of
# printing and going on.
if(VELK_BUILD_FUZZERS)
  list(APPEND VELK_CODEGEN -fsanitize=fuzzer-no-link -fno-sanitize-recover=all)
endif()

function(velk_apply_flags target)
  target_compile_options(${target} PRIVATE ${VELK_WARNINGS} ${VELK_CODEGEN})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# How velk and the programs that stand in for it (the seam's velk_seam, the
# tests' helpers that run beside it) are linked.  The C++ and GCC support
# libraries are linked in: start-up to the menu then loads and relocates one
# shared library less, about a third of its time.  Sanitizer builds keep
# them shared, as their run-times expect.  The portable build links
# everything in (above).
function(velk_link_program target)
  if(NOT VELK_SANITIZE AND NOT VELK_PORTABLE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# velk_add_library(NAME SOURCES... [DEPENDS libs...])
function(velk_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  velk_apply_flags(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# velk_add_unit_test(NAME SOURCES... DEPENDS libs... [LABELS labels...])
function(velk_add_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  velk_apply_flags(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} velk_testing GTest::gtest GTest::gtest_main)
  if(COMMAND velk_add_cross_unit_tests)
    # A cross build names the tests without running the program.
    velk_add_cross_unit_tests(${name} ${ARG_SOURCES})
  elseif(ARG_LABELS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
