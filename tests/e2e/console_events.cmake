# Console events through a pseudo-terminal; included by this folder's
# CMakeLists.txt.
add_test(NAME e2e.console_events
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/test_console_events.py $<TARGET_FILE:velk>)
set_tests_properties(e2e.console_events PROPERTIES TIMEOUT 300 LABELS e2e)
