# libbacktrace for the Windows build: built once per build tree by
# build_libbacktrace.sh from the GCC sources of the cross compiler's version
# (Debian's gcc-N-source), kept in <build>/libbacktrace with its licence.
# Sets VELK_LIBBACKTRACE to an imported target that carries the library and
# its header.
set(VELK_LIBBACKTRACE_DIR ${CMAKE_BINARY_DIR}/libbacktrace)
if(NOT EXISTS ${VELK_LIBBACKTRACE_DIR}/lib/libbacktrace.a)
  message(STATUS "Building libbacktrace for ${CMAKE_SYSTEM_NAME} in ${VELK_LIBBACKTRACE_DIR}")
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/build_libbacktrace.sh ${VELK_LIBBACKTRACE_DIR} ${CMAKE_C_COMPILER}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "libbacktrace could not be built for ${CMAKE_SYSTEM_NAME}")
  endif()
endif()

# The reader of GCC 13 and later moves every address it is asked about by the
# load bias of the process's own image (the image's load address less the
# preferred base of the file it reads), which GCC 12's does not: the
# traceback has to know which it links (VELK_READER_ADDS_LOAD_BIAS).
execute_process(COMMAND ${CMAKE_NM} -u ${VELK_LIBBACKTRACE_DIR}/lib/libbacktrace.a
                OUTPUT_VARIABLE velk_libbacktrace_imports ERROR_QUIET)
if(velk_libbacktrace_imports MATCHES "GetModuleHandle")
  set(VELK_READER_ADDS_LOAD_BIAS 1)
else()
  set(VELK_READER_ADDS_LOAD_BIAS 0)
endif()

add_library(velk_libbacktrace STATIC IMPORTED)
set_target_properties(velk_libbacktrace PROPERTIES
  IMPORTED_LOCATION ${VELK_LIBBACKTRACE_DIR}/lib/libbacktrace.a
  INTERFACE_INCLUDE_DIRECTORIES ${VELK_LIBBACKTRACE_DIR}/include)
set(VELK_LIBBACKTRACE velk_libbacktrace)
