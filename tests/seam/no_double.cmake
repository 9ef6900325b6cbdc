# Run as a test (cmake -P): the shipped program PROGRAM holds no symbol of
# the seam's double, which the test variant DOUBLE does hold (so that the
# search is known to find it), and no routine that raises a console event
# for a test.  Variables: NM, PROGRAM, DOUBLE.
cmake_minimum_required(VERSION 3.25)
foreach(which PROGRAM DOUBLE)
  execute_process(COMMAND ${NM} ${${which}} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "velk4seam[A-Za-z0-9_]*" found "${symbols}")
  list(LENGTH found ${which}_found)
  string(REGEX MATCHALL "[A-Za-z0-9_]*raise_console_event[A-Za-z0-9_]*" raising "${symbols}")
  if(raising)
    message(FATAL_ERROR "${${which}} holds a routine that raises a console event for tests: ${raising}")
  endif()
endforeach()
if(DOUBLE_found EQUAL 0)
  message(FATAL_ERROR "${DOUBLE}: no symbol of the double found; the search is wrong")
endif()
if(NOT PROGRAM_found EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} holds ${PROGRAM_found} symbols of the seam's double")
endif()
message(STATUS "${PROGRAM}: none of the ${DOUBLE_found} symbols of the double, and no test's event raiser")
