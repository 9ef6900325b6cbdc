# The tests of the Windows build, run under Wine: the platform interface,
# the launcher that reports a program's whole exit status, and velk.exe
# itself.
include(${PROJECT_SOURCE_DIR}/cmake/find_libbacktrace.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/googletest.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/python.cmake)
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/tests/windows)
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/seam ${CMAKE_BINARY_DIR}/tests/seam)
include(${PROJECT_SOURCE_DIR}/tests/layers/room_links.cmake)
velk_add_wine_fixture()
