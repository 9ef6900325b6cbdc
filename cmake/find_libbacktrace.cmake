# The debug-information reader that ships with GCC (libgcc-12-dev), which
# the traceback uses to name the program's routines.  Sets VELK_LIBBACKTRACE
# to the static library the current C++ compiler finds (clang finds GCC's),
# and VELK_LIBBACKTRACE_INCLUDE to the folder of its header, which sits
# among GCC's own headers.  The Windows build makes its own from GCC's
# sources (cmake/windows/libbacktrace.cmake).
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  include(${CMAKE_CURRENT_LIST_DIR}/windows/libbacktrace.cmake)
  set(VELK_LIBBACKTRACE_INCLUDE ${VELK_LIBBACKTRACE_DIR}/include)
  return()
endif()
execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libbacktrace.a
  OUTPUT_VARIABLE VELK_LIBBACKTRACE
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${VELK_LIBBACKTRACE}" OR NOT EXISTS "${VELK_LIBBACKTRACE}")
  message(FATAL_ERROR "libbacktrace.a was not found (got '${VELK_LIBBACKTRACE}'); install libgcc-12-dev")
endif()
get_filename_component(VELK_LIBBACKTRACE_INCLUDE "${VELK_LIBBACKTRACE}" DIRECTORY)
set(VELK_LIBBACKTRACE_INCLUDE "${VELK_LIBBACKTRACE_INCLUDE}/include")
