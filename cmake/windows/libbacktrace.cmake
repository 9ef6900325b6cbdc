# libbacktrace for the Windows build: built by build_libbacktrace.sh from the
# GCC sources of the cross compiler's version (Debian's gcc-N-source), kept
# in <build>/libbacktrace with its licence, and built anew when the compiler
# (its path, version or program) or the script differs from the ones it was
# built with, which the file built-with there records.  Sets VELK_LIBBACKTRACE to an
# imported target that carries the library and its header.
set(VELK_LIBBACKTRACE_DIR ${CMAKE_BINARY_DIR}/libbacktrace)
# The compiler driver's own bytes, as its version may read the same across
# updates of one major version.
file(REAL_PATH ${CMAKE_C_COMPILER} velk_libbacktrace_compiler)
file(SHA256 ${velk_libbacktrace_compiler} velk_libbacktrace_compiler_hash)
file(SHA256 ${CMAKE_CURRENT_LIST_DIR}/build_libbacktrace.sh velk_libbacktrace_script)
set(velk_libbacktrace_built_with
    "${CMAKE_C_COMPILER} ${CMAKE_C_COMPILER_VERSION} ${velk_libbacktrace_compiler_hash}\n"
    "build_libbacktrace.sh ${velk_libbacktrace_script}\n")
string(CONCAT velk_libbacktrace_built_with ${velk_libbacktrace_built_with})
set(velk_libbacktrace_stamp ${VELK_LIBBACKTRACE_DIR}/built-with)
set(velk_libbacktrace_before "")
if(EXISTS ${velk_libbacktrace_stamp} AND EXISTS ${VELK_LIBBACKTRACE_DIR}/lib/libbacktrace.a)
  file(READ ${velk_libbacktrace_stamp} velk_libbacktrace_before)
endif()
if(NOT velk_libbacktrace_before STREQUAL velk_libbacktrace_built_with)
  message(STATUS "Building libbacktrace for ${CMAKE_SYSTEM_NAME} with ${CMAKE_C_COMPILER} "
                 "${CMAKE_C_COMPILER_VERSION} in ${VELK_LIBBACKTRACE_DIR}")
  file(REMOVE_RECURSE ${VELK_LIBBACKTRACE_DIR})
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/build_libbacktrace.sh ${VELK_LIBBACKTRACE_DIR} ${CMAKE_C_COMPILER}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "libbacktrace could not be built for ${CMAKE_SYSTEM_NAME}")
  endif()
  file(WRITE ${velk_libbacktrace_stamp} "${velk_libbacktrace_built_with}")
endif()

# The reader of GCC 13 and later moves every address it is asked about by the
# load bias of the process's own image (the image's load address less the
# preferred base of the file it reads), which GCC 12's does not: the
# traceback has to know which it links (VELK_READER_ADDS_LOAD_BIAS).  The
# library's undefined symbols tell: the later reader asks for its module's
# handle.  A probe that cannot run, or lists nothing, would answer "no" for
# either, so it stops the configure.
execute_process(COMMAND ${CMAKE_NM} -u ${VELK_LIBBACKTRACE_DIR}/lib/libbacktrace.a
                RESULT_VARIABLE velk_nm_status OUTPUT_VARIABLE velk_libbacktrace_imports
                ERROR_VARIABLE velk_nm_error)
if(NOT velk_nm_status EQUAL 0 OR velk_libbacktrace_imports STREQUAL "")
  message(FATAL_ERROR "cannot list the undefined symbols of ${VELK_LIBBACKTRACE_DIR}/lib/libbacktrace.a "
                      "(${CMAKE_NM} -u: status ${velk_nm_status}${velk_nm_error}), which tell whether its reader "
                      "adds the load bias itself")
endif()
if(velk_libbacktrace_imports MATCHES "GetModuleHandle")
  set(VELK_READER_ADDS_LOAD_BIAS 1)
else()
  set(VELK_READER_ADDS_LOAD_BIAS 0)
endif()

# The program links a copy in which the reader's open() is ours
# (runtime/platform/windows/code_modules.cc), which opens the running
# image's file by its wide name; checked as on Linux
# (cmake/find_libbacktrace.cmake).
velk_reader_copy(${VELK_LIBBACKTRACE_DIR}/lib/libbacktrace.a ${VELK_LIBBACKTRACE_DIR}/reader/libbacktrace.a
                 RENAMES open=velk_reader_open
                 FORBIDDEN open _open _wopen _sopen _wsopen fopen _wfopen CreateFileA CreateFileW LoadLibraryA
                           LoadLibraryW)
add_library(velk_libbacktrace STATIC IMPORTED)
set_target_properties(velk_libbacktrace PROPERTIES
  IMPORTED_LOCATION ${VELK_LIBBACKTRACE_DIR}/reader/libbacktrace.a
  INTERFACE_INCLUDE_DIRECTORIES ${VELK_LIBBACKTRACE_DIR}/include)
set(VELK_LIBBACKTRACE velk_libbacktrace)
