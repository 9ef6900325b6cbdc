# GoogleTest for the cross builds (Windows, arm64), compiled with the cross
# compiler from Debian's googletest sources, as the targets GTest::gtest
# and GTest::gtest_main that the unit tests link: libgtest-dev is built for
# the machine's own architecture.
set(VELK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${VELK_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${VELK_GOOGLETEST_SOURCE}; install googletest")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Its own CMake files name the targets GTest::gtest and GTest::gtest_main.
add_subdirectory(${VELK_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
