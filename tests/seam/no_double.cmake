# Run as a test (cmake -P): the shipped program PROGRAM holds no symbol of
# the seam's double, which the test variant DOUBLE does hold (so that the
# search is known to find it).  Variables: NM, PROGRAM, DOUBLE.
cmake_minimum_required(VERSION 3.25)
foreach(which PROGRAM DOUBLE)
  execute_process(COMMAND ${NM} ${${which}} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "__wrap__ZN4velk[A-Za-z0-9_]*|velk4seam" found "${symbols}")
  list(LENGTH found ${which}_found)
endforeach()
if(DOUBLE_found EQUAL 0)
  message(FATAL_ERROR "${DOUBLE}: no symbol of the double found; the search is wrong")
endif()
if(NOT PROGRAM_found EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} holds ${PROGRAM_found} symbols of the seam's double")
endif()
message(STATUS "${PROGRAM}: none of the ${DOUBLE_found} symbols of the double")
