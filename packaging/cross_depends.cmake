# CPack project configuration of the arm64 build's .deb: its Depends.
# dpkg-shlibdeps cannot read the cross C library as Debian installs it (in
# /usr/aarch64-linux-gnu, from libc6-arm64-cross, whose shlibs file names
# the package of the target's own system and no symbols), so the package's
# dependencies are found here from the program and the cross libraries, by
# the rule that libc6's symbols file follows on the target:
#  - each library the program needs (readelf -d, NEEDED) is a file of the
#    cross root, whose package (dpkg-query -S) has a shlibs line for it
#    that names the target's package holding it ("libc6:arm64" is libc6);
#  - that package's least version is the highest symbol version the
#    program needs of its libraries (readelf -V: GLIBC_2.36 is 2.36), or
#    the shlibs line's version where the program needs none.
# tools/check-release holds the amd64 package, whose Depends dpkg-shlibdeps
# finds from libc6's symbols file, to the same rule.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT CPACK_VELK_CROSS_ROOT)
  return()
endif()

execute_process(COMMAND ${CPACK_VELK_READELF} -d -V --wide ${CPACK_VELK_PROGRAM}
                OUTPUT_VARIABLE elf RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CPACK_VELK_READELF} cannot read ${CPACK_VELK_PROGRAM}: ${error}")
endif()
string(REPLACE "\n" ";" lines "${elf}")

# The highest symbol version the program needs of each library file.
set(libraries)
set(file "")
foreach(line IN LISTS lines)
  if(line MATCHES "\\(NEEDED\\).*\\[(.+)\\]")
    list(APPEND libraries ${CMAKE_MATCH_1})
  elseif(line MATCHES "Version: [0-9]+ +File: ([^ ]+) ")
    set(file ${CMAKE_MATCH_1})
  elseif(file AND line MATCHES "Name: [A-Z]+_([0-9.]+) ")
    set(version ${CMAKE_MATCH_1})
    if(NOT DEFINED "needs_${file}" OR version VERSION_GREATER "${needs_${file}}")
      set("needs_${file}" ${version})
    endif()
  endif()
endforeach()
if(NOT libraries)
  message(FATAL_ERROR "readelf lists no library that ${CPACK_VELK_PROGRAM} needs")
endif()

set(packages)
foreach(library IN LISTS libraries)
  set(path ${CPACK_VELK_CROSS_ROOT}/lib/${library})
  execute_process(COMMAND dpkg-query -S ${path} OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:, ]+)")
    message(FATAL_ERROR "${library}, which velk needs, is no file of a package in ${CPACK_VELK_CROSS_ROOT}/lib")
  endif()
  set(cross_package ${CMAKE_MATCH_1})
  execute_process(COMMAND dpkg-query --control-path ${cross_package} shlibs OUTPUT_VARIABLE shlibs_path
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT EXISTS "${shlibs_path}")
    message(FATAL_ERROR "${cross_package}, which holds ${library}, has no shlibs file")
  endif()
  # A shlibs line: the name and version of the library's soname, then the
  # dependency ("libc 6 libc6:arm64 (>= 2.36)" for libc.so.6).
  string(REGEX REPLACE "\\.so\\.([0-9]+)$" " \\1" soname_words ${library})
  file(STRINGS ${shlibs_path} shlibs_line REGEX "^${soname_words} ")
  if(NOT shlibs_line MATCHES "^${soname_words} ([a-z0-9.+-]+)(:[a-z0-9]+)? *(\\(>= ([^)]+)\\))?")
    message(FATAL_ERROR "${shlibs_path} has no line for ${library}")
  endif()
  set(package ${CMAKE_MATCH_1})
  set(version ${CMAKE_MATCH_4})
  if(DEFINED "needs_${library}")
    set(version ${needs_${library}})
  endif()
  list(APPEND packages ${package})
  if(NOT DEFINED "least_${package}" OR version VERSION_GREATER "${least_${package}}")
    set("least_${package}" ${version})
  endif()
endforeach()
list(REMOVE_DUPLICATES packages)
list(SORT packages)
set(depends)
foreach(package IN LISTS packages)
  if(least_${package})
    list(APPEND depends "${package} (>= ${least_${package}})")
  else()
    list(APPEND depends ${package})
  endif()
endforeach()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
message(STATUS "CPackDeb: velk depends on ${CPACK_DEBIAN_PACKAGE_DEPENDS} (from ${CPACK_VELK_CROSS_ROOT})")
