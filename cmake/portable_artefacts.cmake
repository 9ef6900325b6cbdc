# The portable build's artefacts (VELK_PORTABLE), beside the build's velk:
#
#   velk-VERSION-linux-ARCH.tar.gz         one folder velk-VERSION-linux-ARCH/
#                                          with velk, its manual page, a README
#                                          for this form, the licence, the
#                                          third-party notices, the example
#                                          table and an answers file
#   velk-VERSION-py3-none-TAGS.whl         the same velk as the scripts entry
#                                          of a wheel, which pip installs into
#                                          the environment's bin as it is
#   velk-VERSION-linux-ARCH-relink.tar.gz  VELK's object files and static
#                                          libraries and the exact link
#                                          command, with which a user relinks
#                                          velk with a changed C library
#
# `cmake --build build/portable --target portable-artefacts` makes the
# three; the relink kit is made with every build, as its test relinks it.
# With VELK_C_LIBRARY_SOURCE on, the target also fetches the C library's
# Debian source package of the exact version linked (network to the
# system's Debian mirror), and the notices say that it ships beside the
# tarballs; without it they carry the written offer of its source.
# Time stamps and entry order are fixed (SOURCE_DATE_EPOCH when set), so
# two builds of one commit give the same bytes.

option(VELK_C_LIBRARY_SOURCE "Fetch the C library's source package for the portable release (network)" OFF)

if(NOT CMAKE_GENERATOR MATCHES "Ninja")
  message(FATAL_ERROR "the portable build's relink kit takes velk's link command from Ninja's build file")
endif()

set(arch ${CMAKE_SYSTEM_PROCESSOR})
if(NOT arch MATCHES "^(x86_64|aarch64)$")
  message(FATAL_ERROR "no portable artefacts for the processor ${arch}")
endif()
# The oldest kernel the static C library runs on (`file` shows it).
if(arch STREQUAL "x86_64")
  set(VELK_PORTABLE_KERNEL 3.2)
else()
  set(VELK_PORTABLE_KERNEL 3.7)
endif()
set(VELK_PORTABLE_NAME velk-${PROJECT_VERSION}-linux-${arch})
set(VELK_PORTABLE_RELINK_NAME ${VELK_PORTABLE_NAME}-relink)
# The wheel's tags: any CPython 3 on a Linux of that processor.  The
# program needs no C library of the system's; manylinux_2_17 (glibc 2.17,
# of manylinux2014) is the oldest that pip's tag of today names for
# aarch64, and every pip that knows wheels with binaries accepts it.
set(VELK_WHEEL_TAGS "py3-none-manylinux_2_17_${arch}" "py3-none-manylinux2014_${arch}")
# wheel pack names the wheel by its tags in name order.
set(platforms ${VELK_WHEEL_TAGS})
list(SORT platforms)
list(TRANSFORM platforms REPLACE "^py3-none-" "")
list(JOIN platforms "." platforms)
set(VELK_WHEEL velk-${PROJECT_VERSION}-py3-none-${platforms}.whl)
set(out ${PROJECT_BINARY_DIR}/artefacts)

# The C library linked in: Debian's libc6-dev, or for the cross build
# libc6-dev-arm64-cross, which Debian builds from cross-toolchain-base with
# the sources of glibc of the version its own one names before "cross".
if(CMAKE_CROSSCOMPILING)
  set(libc_package libc6-dev-arm64-cross)
  set(libc_copyright /usr/share/doc/libc6-dev-arm64-cross/copyright)
  set(compiler_package g++-aarch64-linux-gnu)
else()
  set(libc_package libc6-dev)
  set(libc_copyright /usr/share/doc/libc6/copyright)
  set(compiler_package g++)
endif()
execute_process(COMMAND dpkg-query -W "-f=\${Version} \${source:Package} \${source:Version}" ${libc_package}
                OUTPUT_VARIABLE libc_query RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT libc_query MATCHES "^[^ ]+ [^ ]+ [^ ]+$")
  message(FATAL_ERROR "dpkg-query does not know ${libc_package}: the portable build links its C library")
endif()
string(REPLACE " " ";" libc_query "${libc_query}")
list(GET libc_query 0 VELK_LIBC_VERSION)
# What the relink kit gives the same velk with.
set(VELK_RELINK_TOOLS "GCC ${CMAKE_CXX_COMPILER_VERSION} of ${compiler_package}, ${libc_package} ${VELK_LIBC_VERSION}")
list(GET libc_query 1 libc_source)
list(GET libc_query 2 libc_source_version)
set(VELK_LIBC_SOURCES "${libc_source}=${libc_source_version}")
if(NOT libc_source STREQUAL "glibc")
  string(REGEX REPLACE "cross[0-9]+$" "" glibc_version "${VELK_LIBC_VERSION}")
  list(APPEND VELK_LIBC_SOURCES "glibc=${glibc_version}")
endif()
# In the texts: "glibc 2.36-9", or "cross-toolchain-base 66 and glibc 2.36-8".
string(REPLACE "=" " " VELK_LIBC_SOURCE_LIST "${VELK_LIBC_SOURCES}")
string(REPLACE ";" " and " VELK_LIBC_SOURCE_LIST "${VELK_LIBC_SOURCE_LIST}")
set(VELK_LIBC_SOURCE_FOLDER velk-${PROJECT_VERSION}-linux-${arch}-c-library-source)

# The texts, written at configure time and only when they change.
set(texts ${out}/texts)
function(velk_portable_text name text)
  velk_write_changed(${texts}/${name} "${text}")
endfunction()
function(velk_portable_read variable path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} is missing: the portable release's notices need it")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  file(READ ${path} text)
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# Where the C library's source is, in a sentence for the README and the
# wheel's description, and at length in the notices.
if(VELK_C_LIBRARY_SOURCE)
  set(VELK_LIBC_SOURCE_WHERE
"The C library's source, Debian's source package of the exact version
linked, ships beside the tarballs in ${VELK_LIBC_SOURCE_FOLDER}/.")
else()
  set(VELK_LIBC_SOURCE_WHERE
"The C library's source (Debian's ${VELK_LIBC_SOURCE_LIST}) is
offered in writing in THIRD-PARTY-NOTICES, and is in Debian's archive.")
endif()
if(VELK_C_LIBRARY_SOURCE)
  set(VELK_LIBC_SOURCE_TEXT
"The C library's corresponding source, Debian's source package of the
exact version linked (${VELK_LIBC_SOURCE_LIST}), ships
beside this release's tarballs in the folder ${VELK_LIBC_SOURCE_FOLDER}/.")
else()
  velk_portable_read(VELK_LIBC_SOURCE_TEXT ${VELK_PACKAGING_DIR}/portable-written-offer.txt)
  string(CONFIGURE "${VELK_LIBC_SOURCE_TEXT}" VELK_LIBC_SOURCE_TEXT @ONLY)
  string(STRIP "${VELK_LIBC_SOURCE_TEXT}" VELK_LIBC_SOURCE_TEXT)
endif()

velk_portable_read(head ${VELK_PACKAGING_DIR}/portable-notices-head.txt)
string(CONFIGURE "${head}" notices @ONLY)
# Each part under a heading that names it and where its text comes from.
set(parts "VELK, GCC's libbacktrace, libstdc++ and libgcc (the .deb's copyright file)=${VELK_PACKAGING_DIR}/copyright"
          "The GNU C Library: COPYING.LIB, the GNU Lesser General Public License 2.1=/usr/share/common-licenses/LGPL-2.1"
          "The GNU C Library: LICENSES, the notices of its parts (Debian's ${libc_package} copyright file)=${libc_copyright}")
foreach(part IN LISTS parts)
  string(REGEX REPLACE "=.*" "" heading "${part}")
  string(REGEX REPLACE "^[^=]*=" "" path "${part}")
  velk_portable_read(part_text ${path})
  string(APPEND notices "\n==== ${heading}\n\n${part_text}")
endforeach()
velk_portable_text(THIRD-PARTY-NOTICES "${notices}")

# A title and its rule of the same length.
function(velk_portable_title variable title)
  string(LENGTH "${title}" length)
  string(REPEAT "=" ${length} rule)
  set(${variable} "${title}\n${rule}" PARENT_SCOPE)
endfunction()
velk_portable_title(VELK_PORTABLE_TITLE "VELK ${PROJECT_VERSION} for Linux on ${arch}, portable")
velk_portable_title(VELK_RELINK_TITLE "VELK ${PROJECT_VERSION} for Linux on ${arch}: the relink kit")
velk_portable_read(readme ${VELK_PACKAGING_DIR}/portable-README.txt)
string(CONFIGURE "${readme}" readme @ONLY)
velk_portable_text(README "${readme}")
velk_portable_read(readme ${VELK_PACKAGING_DIR}/portable-relink-README.txt)
string(CONFIGURE "${readme}" readme @ONLY)
velk_portable_text(README-relink "${readme}")
velk_portable_read(metadata ${VELK_PACKAGING_DIR}/portable-wheel-METADATA.txt)
string(CONFIGURE "${metadata}" metadata @ONLY)
velk_portable_text(METADATA "${metadata}")
string(REPLACE ";" "\nTag: " tags "${VELK_WHEEL_TAGS}")
velk_portable_text(WHEEL "Wheel-Version: 1.0\nGenerator: VELK's cmake/portable_artefacts.cmake\nRoot-Is-Purelib: false\nTag: ${tags}\n")
velk_portable_text(answers.txt "1\n\n")

set(reproducible_tar sh ${VELK_PACKAGING_DIR}/reproducible_tar.sh)
set(texts_made ${texts}/THIRD-PARTY-NOTICES ${texts}/README ${texts}/README-relink ${texts}/METADATA
               ${texts}/WHEEL ${texts}/answers.txt)

# The relink kit: the objects and libraries of velk's link line, at the
# same places below the kit as below the build folder, and relink.sh with
# the link command.
add_custom_command(
  OUTPUT ${out}/${VELK_PORTABLE_RELINK_NAME}.tar.gz
  COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DNINJA=${CMAKE_MAKE_PROGRAM}
          -DKIT=${out}/${VELK_PORTABLE_RELINK_NAME} -DTEXTS=${texts} -DSOURCE=${PROJECT_SOURCE_DIR}
          -P ${VELK_PACKAGING_DIR}/relink_kit.cmake
  COMMAND ${reproducible_tar} ${VELK_PORTABLE_RELINK_NAME}.tar.gz ${VELK_PORTABLE_RELINK_NAME}
  DEPENDS velk ${texts_made} ${PROJECT_SOURCE_DIR}/LICENSE ${VELK_PACKAGING_DIR}/relink_kit.cmake
          ${VELK_PACKAGING_DIR}/reproducible_tar.sh
  WORKING_DIRECTORY ${out} VERBATIM)
add_custom_target(velk_relink_kit ALL DEPENDS ${out}/${VELK_PORTABLE_RELINK_NAME}.tar.gz)

# The tarball.
set(tarball_files $<TARGET_FILE:velk> ${VELK_PACKAGING_OUT}/velk.1 ${texts}/README ${PROJECT_SOURCE_DIR}/LICENSE
                  ${texts}/THIRD-PARTY-NOTICES ${PROJECT_SOURCE_DIR}/examples/1Fault_Source_Data.txt
                  ${texts}/answers.txt)
add_custom_command(
  OUTPUT ${out}/${VELK_PORTABLE_NAME}.tar.gz
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VELK_PORTABLE_NAME}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELK_PORTABLE_NAME}
  COMMAND ${CMAKE_COMMAND} -E copy ${tarball_files} ${VELK_PORTABLE_NAME}
  COMMAND ${reproducible_tar} ${VELK_PORTABLE_NAME}.tar.gz ${VELK_PORTABLE_NAME}
  DEPENDS velk ${tarball_files} ${VELK_PACKAGING_DIR}/reproducible_tar.sh
  WORKING_DIRECTORY ${out} VERBATIM)

# The wheel, packed by python3-wheel from its unpacked form; wheel pack
# adds the RECORD, takes its name from the WHEEL file's tags (in name
# order) and its time stamps from SOURCE_DATE_EPOCH.
set(unpacked ${out}/wheel/velk-${PROJECT_VERSION})
include(${PROJECT_SOURCE_DIR}/cmake/python.cmake)
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import wheel" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(status EQUAL 0)
  set(wheel_pack ${Python3_EXECUTABLE} -m wheel pack --dest-dir ${out} ${unpacked})
else()
  set(wheel_pack ${CMAKE_COMMAND} -E false)
  message(STATUS "${Python3_EXECUTABLE} has no wheel module: portable-artefacts needs python3-wheel "
                 "(tools/setup release)")
endif()
add_custom_command(
  OUTPUT ${out}/${VELK_WHEEL}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${out}/wheel
  COMMAND ${CMAKE_COMMAND} -E make_directory ${unpacked}/velk-${PROJECT_VERSION}.data/scripts
                                             ${unpacked}/velk-${PROJECT_VERSION}.dist-info
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:velk> ${unpacked}/velk-${PROJECT_VERSION}.data/scripts/velk
  COMMAND ${CMAKE_COMMAND} -E copy ${texts}/METADATA ${texts}/WHEEL ${PROJECT_SOURCE_DIR}/LICENSE
          ${texts}/THIRD-PARTY-NOTICES ${unpacked}/velk-${PROJECT_VERSION}.dist-info
  COMMAND chmod -R u=rwX,go=rX ${unpacked}
  COMMAND ${wheel_pack}
  DEPENDS velk ${texts_made} ${PROJECT_SOURCE_DIR}/LICENSE
  WORKING_DIRECTORY ${out} VERBATIM)

set(artefacts ${out}/${VELK_PORTABLE_NAME}.tar.gz ${out}/${VELK_WHEEL} ${out}/${VELK_PORTABLE_RELINK_NAME}.tar.gz)
if(VELK_C_LIBRARY_SOURCE)
  add_custom_command(
    OUTPUT ${out}/${VELK_LIBC_SOURCE_FOLDER}/.fetched
    COMMAND ${Python3_EXECUTABLE} ${VELK_PACKAGING_DIR}/fetch_c_source.py ${out}/${VELK_LIBC_SOURCE_FOLDER}
            ${VELK_LIBC_SOURCES}
    WORKING_DIRECTORY ${out} VERBATIM)
  list(APPEND artefacts ${out}/${VELK_LIBC_SOURCE_FOLDER}/.fetched)
endif()
add_custom_target(portable-artefacts DEPENDS ${artefacts})
