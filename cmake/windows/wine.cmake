# Tests of the Windows build run under Wine: every Windows program that a
# test runs goes through wine.sh, in a Wine prefix of this build tree's own
# that the fixture velk_wine makes afresh at the start of each test run and
# removes at its end, so that one run's leftovers never reach the next and
# listing the tests starts nothing.  The folder that holds the prefix, and
# the copies of the programs that the tests run, lies outside the build
# tree (Wine's user must reach it); its name is derived from the build
# tree's, so two build trees never share a prefix or a Wine server.
find_program(VELK_WINE NAMES wine REQUIRED)
find_program(VELK_WINESERVER NAMES wineserver REQUIRED)
find_program(VELK_WINEBOOT NAMES wineboot REQUIRED)
find_program(VELK_SETPRIV NAMES setpriv REQUIRED)

string(SHA256 VELK_BUILD_TREE_HASH ${CMAKE_BINARY_DIR})
string(SUBSTRING ${VELK_BUILD_TREE_HASH} 0 16 VELK_BUILD_TREE_HASH)
set(VELK_WINE_HOME /var/tmp/velk-wine-${VELK_BUILD_TREE_HASH} CACHE PATH
    "Folder of the Wine prefix for the tests, made and removed by them")
set(VELK_WINE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/wine.sh)
set(VELK_WINE_ENV ${CMAKE_COMMAND} -E env VELK_WINE_HOME=${VELK_WINE_HOME} ${VELK_WINE_SCRIPT})
# The words before a program and its arguments: `run` passes its status on
# as Wine does (the low eight bits), `launch` takes a status file first,
# where the launcher writes the whole status.
set(VELK_WINE_RUN ${VELK_WINE_ENV} run)
set(VELK_WINE_LAUNCH ${VELK_WINE_ENV} launch)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELK_WINE_RUN})

# velk_wine_program(VARIABLE TARGET): VARIABLE is set to the path of the
# copy of TARGET's program (or DLL) that the tests run; the fixture makes
# the copy.
function(velk_wine_program variable target)
  set_property(GLOBAL APPEND PROPERTY VELK_WINE_PROGRAMS ${target})
  set(${variable} ${VELK_WINE_HOME}/programs/$<TARGET_FILE_NAME:${target}> PARENT_SCOPE)
endfunction()

# velk_wine_test(NAME COMMAND...): a test that runs programs under Wine.  It
# starts in the Wine folder, which Wine's user can enter, and makes its
# temporary files in the folder's tmp/, where Wine's user reaches them
# whatever folder TMPDIR names (one in root's home, say).  A Python test
# whose cases all skip shows as Skipped.
function(velk_wine_test name)
  add_test(NAME ${name} COMMAND ${ARGN} WORKING_DIRECTORY ${VELK_WINE_HOME})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED velk_wine
                       ENVIRONMENT_MODIFICATION TMPDIR=set:${VELK_WINE_HOME}/tmp)
  if("${ARGV1}" STREQUAL "${Python3_EXECUTABLE}")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${VELK_PYTHON_ALL_SKIPPED})
  endif()
endfunction()

# velk_add_cross_unit_tests(TARGET SOURCES...): the tests of a GoogleTest
# program (velk_add_unit_test), one for each test in its sources.  They are
# read from the sources rather than asked of the program, which would need
# Wine during the build.
function(velk_add_cross_unit_tests target)
  velk_wine_program(program ${target})
  foreach(source ${ARGN})
    file(STRINGS ${source} lines REGEX "^TEST(_F)?\\([A-Za-z0-9_]+, *[A-Za-z0-9_]+\\)")
    # Every test is one that can be read so, or the build says which not.
    file(STRINGS ${source} declarations REGEX "^[A-Z_]*TEST[A-Z_]*\\(")
    list(REMOVE_ITEM declarations ${lines})
    if(declarations)
      message(FATAL_ERROR "${source}: tests the Windows build cannot name (one line, TEST or TEST_F): "
                          "${declarations}")
    endif()
    foreach(line ${lines})
      string(REGEX REPLACE "^TEST(_F)?\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\).*" "\\2.\\3" test "${line}")
      velk_wine_test(${test} ${VELK_WINE_RUN} ${program} --gtest_filter=${test})
      set_tests_properties(${test} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    endforeach()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN})
endfunction()

# The fixture, once every program is named: its setup copies them and makes
# the prefix, its cleanup stops the Wine server and removes the folder.
function(velk_add_wine_fixture)
  get_property(targets GLOBAL PROPERTY VELK_WINE_PROGRAMS)
  list(REMOVE_DUPLICATES targets)
  set(files)
  foreach(target ${targets})
    list(APPEND files $<TARGET_FILE:${target}>)
  endforeach()
  add_test(NAME velk_wine.setup COMMAND ${VELK_WINE_ENV} setup ${files})
  add_test(NAME velk_wine.cleanup COMMAND ${VELK_WINE_ENV} cleanup)
  set_tests_properties(velk_wine.setup PROPERTIES FIXTURES_SETUP velk_wine TIMEOUT 120)
  set_tests_properties(velk_wine.cleanup PROPERTIES FIXTURES_CLEANUP velk_wine TIMEOUT 60)
endfunction()
