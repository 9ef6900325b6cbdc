# The debug-information reader that ships with GCC (libgcc-N-dev, N the
# version of the GCC in use), which the traceback uses to name the
# program's routines.  Sets VELK_LIBBACKTRACE to the static library the
# current C++ compiler finds (clang finds that of the GCC it takes its
# libraries from), and VELK_LIBBACKTRACE_INCLUDE to the folder of its
# header, which sits beside it among that GCC's own headers.  The Windows
# build makes its own from GCC's sources (cmake/windows/libbacktrace.cmake).
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  include(${CMAKE_CURRENT_LIST_DIR}/windows/libbacktrace.cmake)
  set(VELK_LIBBACKTRACE_INCLUDE ${VELK_LIBBACKTRACE_DIR}/include)
  return()
endif()
execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libbacktrace.a
  OUTPUT_VARIABLE VELK_LIBBACKTRACE
  OUTPUT_STRIP_TRAILING_WHITESPACE)
# The package that holds it, for the messages: the one of this GCC, or of
# the GCC that clang takes its libraries from.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  string(REGEX MATCH "^[0-9]+" gcc_major "${CMAKE_CXX_COMPILER_VERSION}")
  set(package "libgcc-${gcc_major}-dev")
else()
  set(package "the libgcc-N-dev of the GCC that ${CMAKE_CXX_COMPILER} uses")
endif()
if(NOT IS_ABSOLUTE "${VELK_LIBBACKTRACE}" OR NOT EXISTS "${VELK_LIBBACKTRACE}")
  message(FATAL_ERROR "libbacktrace.a was not found by ${CMAKE_CXX_COMPILER} (got '${VELK_LIBBACKTRACE}'); install ${package}")
endif()
get_filename_component(VELK_LIBBACKTRACE_INCLUDE "${VELK_LIBBACKTRACE}" DIRECTORY)
set(VELK_LIBBACKTRACE_INCLUDE "${VELK_LIBBACKTRACE_INCLUDE}/include")
if(NOT EXISTS "${VELK_LIBBACKTRACE_INCLUDE}/backtrace.h")
  message(FATAL_ERROR "backtrace.h is not beside ${VELK_LIBBACKTRACE} in ${VELK_LIBBACKTRACE_INCLUDE}; install ${package}")
endif()
