# The debug-information reader that ships with GCC (libgcc-N-dev, N the
# version of the GCC in use), which the traceback uses to name the
# program's routines.  Sets VELK_LIBBACKTRACE to the program's copy (below)
# of the static library the current C++ compiler finds (clang finds that of
# the GCC it takes its libraries from), and VELK_LIBBACKTRACE_INCLUDE to the
# folder of its header, which sits beside it among that GCC's own headers.  The Windows
# build makes its own from GCC's sources (cmake/windows/libbacktrace.cmake).
# Makes DESTINATION, the program's copy of the library SOURCE, in which the
# reader's calls named by RENAMES (old=new, objcopy's --redefine-sym) go to
# functions of ours, and checks it: the copy calls each new name and none
# of FORBIDDEN, so that a reader that found or opened files by any other
# call would not get past ours.  Both platforms keep the reader to the
# program's own file so.
function(velk_reader_copy source destination)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "RENAMES;FORBIDDEN")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  get_filename_component(folder "${destination}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  set(options)
  set(renamed)
  foreach(rename ${arg_RENAMES})
    list(APPEND options --redefine-sym ${rename})
    string(REGEX REPLACE "^.*=" "" new "${rename}")
    list(APPEND renamed ${new})
  endforeach()
  execute_process(COMMAND ${CMAKE_OBJCOPY} ${options} "${source}" "${destination}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CMAKE_OBJCOPY} could not make the reader's copy of ${source}")
  endif()
  execute_process(COMMAND ${CMAKE_NM} -u "${destination}" OUTPUT_VARIABLE imports RESULT_VARIABLE status
                  ERROR_QUIET)
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" imports "${imports}")
  foreach(name ${renamed})
    if(NOT status EQUAL 0 OR NOT name IN_LIST imports)
      message(FATAL_ERROR "${destination} does not call ${name}: the reader's calls were not renamed")
    endif()
  endforeach()
  foreach(name ${arg_FORBIDDEN})
    if(name IN_LIST imports)
      message(FATAL_ERROR "${source} calls ${name}, which the reader's copy does not redirect")
    endif()
  endforeach()
endfunction()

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
velk_reader_copy("${VELK_LIBBACKTRACE}" "${CMAKE_BINARY_DIR}/libbacktrace/libbacktrace.a"
                 RENAMES dl_iterate_phdr=velk_reader_dl_iterate_phdr open=velk_reader_open
                 FORBIDDEN dl_iterate_phdr open open64 openat openat64 __open_2 __open64_2 fopen fopen64 dlopen)
set(VELK_LIBBACKTRACE "${CMAKE_BINARY_DIR}/libbacktrace/libbacktrace.a")
