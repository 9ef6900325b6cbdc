# CPack pre-build script: every file and folder staged for a package takes
# SOURCE_DATE_EPOCH as its time when it is set, so that the package's time
# stamps depend neither on when the build ran nor on the checkout's file
# times (CPack itself only lowers later times to it).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the staged files' times could not be set to SOURCE_DATE_EPOCH")
  endif()
endif()
