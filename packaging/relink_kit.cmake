# Stages the portable velk's relink kit in KIT: every object file and
# static library of the build folder BUILD that velk's link line names, at
# the same place below KIT, and relink.sh, which runs that link line in
# KIT.  The link line is Ninja's own (NINJA -t commands velk, its last
# command).  Paths outside the build folder (the compiler, the system's
# libraries) stay as they are.  The README, the licence and the notices
# come from TEXTS and SOURCE.
#
#   cmake -DBUILD=... -DNINJA=... -DKIT=... -DTEXTS=... -DSOURCE=... -P relink_kit.cmake

execute_process(COMMAND ${NINJA} -C ${BUILD} -t commands velk OUTPUT_VARIABLE commands RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NINJA} could not show velk's commands")
endif()
string(STRIP "${commands}" commands)
string(REGEX REPLACE "^.*\n" "" link "${commands}")
# Ninja's wrapper of a link rule, ": && COMMAND && :".
string(REGEX REPLACE "^: && " "" link "${link}")
string(REGEX REPLACE " && :$" "" link "${link}")
if(NOT link MATCHES " -o velk ")
  message(FATAL_ERROR "velk's last command is not its link: ${link}")
endif()
separate_arguments(words UNIX_COMMAND "${link}")

file(REMOVE_RECURSE ${KIT})
file(MAKE_DIRECTORY ${KIT})
set(inputs "")
foreach(word IN LISTS words)
  if(word MATCHES "\\.(o|a)$" AND NOT IS_ABSOLUTE "${word}")
    if(NOT EXISTS ${BUILD}/${word})
      message(FATAL_ERROR "velk's link names ${word}, which the build folder lacks")
    endif()
    get_filename_component(folder ${word} DIRECTORY)
    file(COPY ${BUILD}/${word} DESTINATION ${KIT}/${folder})
    list(APPEND inputs ${word})
  endif()
endforeach()
if(NOT inputs)
  message(FATAL_ERROR "velk's link names no object file: ${link}")
endif()

# The compiler, which CXX may name instead, and the words after it; the
# script's own arguments go before the objects, where -L, -B or --sysroot
# take effect.
list(POP_FRONT words compiler)
list(JOIN words " " rest)
file(WRITE ${KIT}/relink.sh
"#!/bin/sh
# Links velk again from the objects and libraries beside this script, with
# the command that made the released velk.  Arguments go to the compiler
# before every input, e.g. -L and -B with a folder that holds a changed C
# library's libc.a and start files.  CXX names another compiler.
set -eu
cd \"$(dirname \"$0\")\"
exec \"\${CXX:-${compiler}}\" \"$@\" ${rest}
")
file(CHMOD ${KIT}/relink.sh PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                         WORLD_READ WORLD_EXECUTE)
file(COPY_FILE ${TEXTS}/README-relink ${KIT}/README)
file(COPY_FILE ${SOURCE}/LICENSE ${KIT}/LICENSE)
file(COPY_FILE ${TEXTS}/THIRD-PARTY-NOTICES ${KIT}/THIRD-PARTY-NOTICES)
