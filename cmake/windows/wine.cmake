# Tests of the Windows build run under Wine: every Windows program that a
# test runs goes through wine.sh (CMake's cross-compiling emulator), in the
# build's own Wine prefix, which is made on first use and afresh at the
# start of each test run, so one run's leftovers never reach the next.
find_program(VELK_WINE NAMES wine REQUIRED)
find_program(VELK_WINESERVER NAMES wineserver REQUIRED)
find_program(VELK_WINEBOOT NAMES wineboot REQUIRED)
find_program(VELK_FLOCK NAMES flock REQUIRED)
find_program(VELK_SETPRIV NAMES setpriv REQUIRED)

set(VELK_WINE_HOME ${CMAKE_BINARY_DIR}/wine)
set(VELK_WINE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/wine.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env VELK_WINE_HOME=${VELK_WINE_HOME}
    ${VELK_WINE_SCRIPT} run)

# Read by ctest when it loads the tests, before any test runs.
file(WRITE ${CMAKE_BINARY_DIR}/fresh_wine_prefix.cmake
  "execute_process(COMMAND ${CMAKE_COMMAND} -E env VELK_WINE_HOME=${VELK_WINE_HOME}\n"
  "  ${VELK_WINE_SCRIPT} fresh RESULT_VARIABLE status)\n"
  "if(NOT status EQUAL 0)\n"
  "  message(FATAL_ERROR \"no fresh Wine prefix in ${VELK_WINE_HOME}\")\n"
  "endif()\n")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
  ${CMAKE_BINARY_DIR}/fresh_wine_prefix.cmake)
