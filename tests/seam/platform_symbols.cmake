# Run by the build (cmake -P): finds every function of runtime/platform/platform.h
# that the run-time library defines, by its linker name, and writes
#   HEADER  one VELK_SEAM_SYMBOL_<function> macro per function (its linker
#           name) and VELK_SEAM_PLATFORM_FUNCTIONS, the list of their names,
#           which the double checks against the functions it wraps;
#   WRAPS   the linker options that route every call of them to the double.
# Variables: NM, ARCHIVE (the run-time library), HEADER, WRAPS.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -g --defined-only ${ARCHIVE}
                OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${symbols}")
set(names)
set(macros "")
set(wraps "")
foreach(line ${lines})
  # A function of the namespace velk whose name starts with platform_: the
  # length of the name, then the name, then its parameters.
  if(NOT line MATCHES "^[0-9a-fA-F]+ T (_ZN4velk([0-9]+)(platform_[A-Za-z0-9_]*))$")
    continue()
  endif()
  set(symbol ${CMAKE_MATCH_1})
  set(length ${CMAKE_MATCH_2})
  string(SUBSTRING "${CMAKE_MATCH_3}" 0 ${length} name)
  if(name IN_LIST names)
    message(FATAL_ERROR "${ARCHIVE}: ${name} is defined twice (an overload the double cannot tell apart)")
  endif()
  list(APPEND names ${name})
  string(APPEND macros "#define VELK_SEAM_SYMBOL_${name} \"${symbol}\"\n")
  string(APPEND wraps "-Wl,--wrap=${symbol}\n")
endforeach()
if(NOT names)
  message(FATAL_ERROR "${ARCHIVE}: no platform function found")
endif()
list(SORT names)
list(JOIN names "\", \"" quoted)
file(WRITE ${HEADER}.new
     "// Made by the build from the run-time library's symbols (tests/seam/platform_symbols.cmake).\n"
     "#pragma once\n\n${macros}\n#define VELK_SEAM_PLATFORM_FUNCTIONS \"${quoted}\"\n")
file(WRITE ${WRAPS}.new "${wraps}")
file(COPY_FILE ${HEADER}.new ${HEADER} ONLY_IF_DIFFERENT)
file(COPY_FILE ${WRAPS}.new ${WRAPS} ONLY_IF_DIFFERENT)
file(REMOVE ${HEADER}.new ${WRAPS}.new)
