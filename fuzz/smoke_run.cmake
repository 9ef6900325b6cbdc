# One bounded fuzzing run of a harness, for CTest:
#   cmake -DFUZZER=... -DWORK=... -DCORPUS=... -DDICTIONARY=... -DSECONDS=... -P smoke_run.cmake
# New inputs go to WORK/corpus, so the kept seeds in CORPUS stay as they
# are.  A finding fails the test; its input is left in WORK.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus")
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=4096
          -dict=${DICTIONARY} -artifact_prefix=${WORK}/ -print_final_stats=1
          "${WORK}/corpus" "${CORPUS}"
  RESULT_VARIABLE status
  OUTPUT_FILE "${WORK}/log"
  ERROR_FILE "${WORK}/log")
file(STRINGS "${WORK}/log" log)
if(NOT status EQUAL 0)
  list(FILTER log EXCLUDE REGEX "^#[0-9]+")
  list(LENGTH log lines)
  if(lines GREATER 60)
    math(EXPR from "${lines} - 60")
    list(SUBLIST log ${from} 60 log)
  endif()
  list(JOIN log "\n" tail)
  message(FATAL_ERROR "${FUZZER} found a fault (inputs in ${WORK}):\n${tail}")
endif()
list(FILTER log INCLUDE REGEX "^#[0-9]+[ \t]+DONE")
message(STATUS "clean: ${log}")
