# What the packages carry beside the program, and the packages: a .deb for
# Linux, a zip for Windows.  The version is the project's; dates are the
# build's, which SOURCE_DATE_EPOCH fixes when set (string(TIMESTAMP) takes
# it), so that two builds of one commit give the same bytes.

set(VELK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VELK_MAINTAINER "The VELK authors <velk@velk.invalid>")
set(CPACK_PACKAGE_NAME velk)
set(CPACK_PACKAGE_VENDOR "The VELK authors")
set(CPACK_PACKAGE_CONTACT "${VELK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Peak ground acceleration at a site from a table of fault sources")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Every folder the package makes, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${VELK_PACKAGING_DIR}/stage_times.cmake)

# velk_write_changed(PATH TEXT): TEXT as the file PATH, written only when
# it changes, so that what depends on it is not made again for nothing.
function(velk_write_changed path text)
  set(old "")
  if(EXISTS ${path})
    file(READ ${path} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${path} "${text}")
  endif()
endfunction()

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # One folder with velk.exe and the texts beside it: the README for
  # Windows users, the whole README, the licence, the notices of the code of
  # others that velk.exe carries, the example table and the answers that the
  # README's scripted run gives.  Each is a .txt, which every Windows opens
  # in Notepad, with CR LF line ends, which Notepad before Windows 10 1809
  # needs to show lines at all.  The notices, whose names have letters
  # outside ASCII, start with UTF-8's byte-order mark, without which Notepad
  # before Windows 10 1903 reads them in the ANSI code page; the example and
  # the answers, which VELK reads, carry none.
  set(texts ${PROJECT_BINARY_DIR}/windows_texts)
  string(ASCII 239 187 191 byte_order_mark)
  # velk_windows_text(NAME TEXT [BOM]): TEXT as texts/NAME, written only
  # when it changes.
  function(velk_windows_text name text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    if(ARGN STREQUAL "BOM")
      string(PREPEND text "${byte_order_mark}")
    endif()
    velk_write_changed(${texts}/${name} "${text}")
  endfunction()
  # velk_windows_text_of(NAME SOURCE [BOM]): the text of SOURCE, in the tree.
  function(velk_windows_text_of name source)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
    file(READ ${PROJECT_SOURCE_DIR}/${source} text)
    velk_windows_text(${name} "${text}" ${ARGN})
  endfunction()

  velk_windows_text_of(README.txt doc/windows.txt)
  velk_windows_text_of(README-full.txt README.md)
  velk_windows_text_of(LICENSE.txt LICENSE)
  velk_windows_text_of(1Fault_Source_Data.txt examples/1Fault_Source_Data.txt)
  velk_windows_text(answers.txt "1\n\n")

  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELK_PACKAGING_DIR}/windows-notices-head.txt)
  file(READ ${VELK_PACKAGING_DIR}/windows-notices-head.txt text)
  # Each part under a heading that names it without the build's folder.
  set(parts "libbacktrace (GCC)=${CMAKE_BINARY_DIR}/libbacktrace/LICENSE"
            "GCC for mingw-w64=/usr/share/doc/gcc-mingw-w64-base/copyright"
            "mingw-w64=/usr/share/doc/mingw-w64-x86-64-dev/copyright")
  foreach(part IN LISTS parts)
    string(REGEX REPLACE "=.*" "" heading "${part}")
    string(REGEX REPLACE "^[^=]*=" "" path "${part}")
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "${path} is missing: the zip's third-party notices need it")
    endif()
    file(READ ${path} part_text)
    string(APPEND text "\n==== ${heading}\n\n${part_text}")
  endforeach()
  velk_windows_text(THIRD-PARTY-NOTICES.txt "${text}" BOM)

  install(FILES ${texts}/README.txt ${texts}/README-full.txt ${texts}/LICENSE.txt
                ${texts}/THIRD-PARTY-NOTICES.txt ${texts}/1Fault_Source_Data.txt ${texts}/answers.txt
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  include(${PROJECT_SOURCE_DIR}/cmake/python.cmake)
  set(CPACK_VELK_PYTHON ${Python3_EXECUTABLE})
  set(CPACK_POST_BUILD_SCRIPTS ${VELK_PACKAGING_DIR}/sorted_zip.cmake)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  include(CPack)
  return()
endif()

# The manual page with the version and the date, and the Debian changelog;
# both compressed without a name or time stamp in the gzip header.
string(TIMESTAMP VELK_BUILD_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VELK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(VELK_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
configure_file(doc/velk.1 ${VELK_PACKAGING_OUT}/velk.1 @ONLY)
configure_file(${VELK_PACKAGING_DIR}/changelog.in ${VELK_PACKAGING_OUT}/changelog @ONLY)
foreach(name velk.1 changelog)
  add_custom_command(OUTPUT ${VELK_PACKAGING_OUT}/${name}.gz
                     COMMAND sh -c "gzip -n -9 -c ${name} > ${name}.gz"
                     DEPENDS ${VELK_PACKAGING_OUT}/${name}
                     WORKING_DIRECTORY ${VELK_PACKAGING_OUT} VERBATIM)
endforeach()
add_custom_target(velk_packaging_files ALL
                  DEPENDS ${VELK_PACKAGING_OUT}/velk.1.gz ${VELK_PACKAGING_OUT}/changelog.gz)

# Installation: the program, its manual page, the example data, the list
# of changes and what Debian asks of a package's documentation folder.
install(FILES ${VELK_PACKAGING_OUT}/velk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES examples/1Fault_Source_Data.txt README.md CHANGELOG.md ${VELK_PACKAGING_DIR}/copyright
              ${VELK_PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velk)
# lintian's override serves only the package: `cmake --install` into a
# prefix leaves it out (a component outside the default ones).
install(FILES ${VELK_PACKAGING_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME velk COMPONENT package_only EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
# The package takes CMake's default component (Unspecified) and its own.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};VELK;Unspecified;/"
                                 "${PROJECT_BINARY_DIR};VELK;package_only;/")
set(CPACK_PACKAGE_DESCRIPTION [=[VELK is an interactive console program for scenario-based seismic hazard
at a single site, for engineers and students.  It reads a table of seismic
fault sources (number, magnitude, distance and more) from
1Fault_Source_Data.txt in the working directory and computes the peak
ground acceleration that each fault would cause at the site with the
Boore, Joyner and Fumal (1993) relationship for rock.  It reports each
fault's value and the largest on the console and in VELK_RESULT.txt.]=])
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The arm64 build (cmake/toolchain-aarch64.cmake) packages for arm64, with
# the dependencies that packaging/cross_depends.cmake finds from the cross
# libraries, which dpkg-shlibdeps cannot read.  The portable build's static
# velk depends on none.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
endif()
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64" AND NOT VELK_PORTABLE)
  set(CPACK_PROJECT_CONFIG_FILE ${VELK_PACKAGING_DIR}/cross_depends.cmake)
  set(CPACK_VELK_PROGRAM ${PROJECT_BINARY_DIR}/velk)
  set(CPACK_VELK_READELF ${CMAKE_READELF})
  set(CPACK_VELK_CROSS_ROOT ${VELK_CROSS_SYSROOT})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

# The portable build's tarball, wheel and relink kit.
if(VELK_PORTABLE)
  include(cmake/portable_artefacts.cmake)
endif()
