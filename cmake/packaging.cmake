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

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # One folder with velk.exe, the example table, the README, the text on
  # running VELK in a console window, the licence and the notices of the
  # code of others that velk.exe carries.
  set(notices ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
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
  file(CONFIGURE OUTPUT ${notices} CONTENT "${text}" @ONLY)
  install(FILES examples/1Fault_Source_Data.txt README.md doc/windows.txt LICENSE ${notices} DESTINATION .)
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

# Installation: the program, its manual page, the example data and what
# Debian asks of a package's documentation folder.
install(FILES ${VELK_PACKAGING_OUT}/velk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES examples/1Fault_Source_Data.txt README.md ${VELK_PACKAGING_DIR}/copyright
              ${VELK_PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velk)
install(FILES ${VELK_PACKAGING_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME velk)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DESCRIPTION [=[VELK is an interactive console program for scenario-based seismic hazard
at a single site, for engineers and students.  It reads a table of seismic
fault sources (number, magnitude, distance and more) from
1Fault_Source_Data.txt in the working directory and computes the peak
ground acceleration that each fault would cause at the site with the
Boore, Joyner and Fumal (1993) relationship for rock.  It reports each
fault's value and the largest on the console and in VELK_RESULT.txt.]=])
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
