# The Windows build (toolchain-mingw64.cmake): the Windows implementation of
# the platform interface (runtime/platform.h, runtime/windows/), the
# launcher that reports a program's whole exit status, and their tests,
# which run under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/libbacktrace.cmake)

# The system headers without their rarely used parts and without the min
# and max macros, which break std::min and std::max.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)

velk_add_library(velk_platform
  SOURCES
    ${PROJECT_SOURCE_DIR}/runtime/windows/code_modules.cc
    ${PROJECT_SOURCE_DIR}/runtime/windows/console_control.cc
    ${PROJECT_SOURCE_DIR}/runtime/windows/files.cc
    ${PROJECT_SOURCE_DIR}/runtime/windows/process_end.cc
    ${PROJECT_SOURCE_DIR}/runtime/windows/streams.cc
    ${PROJECT_SOURCE_DIR}/runtime/windows/system_texts.cc
    ${PROJECT_SOURCE_DIR}/runtime/windows/wide_text.cc)

if(VELK_BUILD_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/googletest.cmake)
  enable_testing()
  include(GoogleTest)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/tests/windows)
endif()
