# The debug-information reader that ships with GCC (libgcc-N-dev, N the
# version of the GCC in use), which the traceback uses to name the
# program's routines.  Sets VELK_LIBBACKTRACE to the program's copy (below)
# of the static library the current C++ compiler finds (clang finds that of
# the GCC it takes its libraries from), and VELK_LIBBACKTRACE_INCLUDE to the
# folder of its header, which sits beside it among that GCC's own headers.  The Windows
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

# The program links a copy in which the reader's calls of dl_iterate_phdr
# and open go to functions of ours (runtime/platform/posix/reader_view.h), which
# show it the program's own module and file alone.  The copy is checked: a
# reader that found or opened files by any other call would get past them.
set(system_libbacktrace "${VELK_LIBBACKTRACE}")
set(VELK_LIBBACKTRACE "${CMAKE_BINARY_DIR}/libbacktrace/libbacktrace.a")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${system_libbacktrace}")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/libbacktrace")
execute_process(
  COMMAND ${CMAKE_OBJCOPY} --redefine-sym dl_iterate_phdr=velk_reader_dl_iterate_phdr
          --redefine-sym open=velk_reader_open "${system_libbacktrace}" "${VELK_LIBBACKTRACE}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CMAKE_OBJCOPY} could not make the reader's copy of ${system_libbacktrace}")
endif()
execute_process(COMMAND ${CMAKE_NM} -u "${VELK_LIBBACKTRACE}" OUTPUT_VARIABLE imports RESULT_VARIABLE status
                ERROR_QUIET)
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" imports "${imports}")
foreach(name velk_reader_dl_iterate_phdr velk_reader_open)
  if(NOT status EQUAL 0 OR NOT name IN_LIST imports)
    message(FATAL_ERROR "${VELK_LIBBACKTRACE} does not call ${name}: the reader's calls were not renamed")
  endif()
endforeach()
foreach(name dl_iterate_phdr open open64 openat openat64 __open_2 __open64_2 fopen fopen64 dlopen)
  if(name IN_LIST imports)
    message(FATAL_ERROR "${system_libbacktrace} calls ${name}, which the reader's copy does not redirect")
  endif()
endforeach()
