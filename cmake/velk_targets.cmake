# One helper per kind of target, so every target gets the same flags.

set(VELK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wold-style-cast)
if(VELK_WERROR)
  list(APPEND VELK_WARNINGS -Werror)
endif()

# Exact floating point: every operation rounds on its own, no fused
# multiply-adds and no value-changing optimisations.  The traceback needs
# real frames for the program's routines, so no sibling-call elimination.
set(VELK_CODEGEN -ffp-contract=off -fno-fast-math -fno-optimize-sibling-calls -g)

if(VELK_SANITIZE)
  list(APPEND VELK_CODEGEN -fsanitize=${VELK_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VELK_SANITIZE})
endif()

# The fuzzers' build: every target gets the fuzzer's coverage
# instrumentation, and any sanitizer finding stops the run instead of
# printing and going on.
if(VELK_BUILD_FUZZERS)
  list(APPEND VELK_CODEGEN -fsanitize=fuzzer-no-link -fno-sanitize-recover=all)
endif()

function(velk_apply_flags target)
  target_compile_options(${target} PRIVATE ${VELK_WARNINGS} ${VELK_CODEGEN})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# velk_add_library(NAME SOURCES... [DEPENDS libs...])
function(velk_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  velk_apply_flags(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# velk_add_unit_test(NAME SOURCES... DEPENDS libs... [LABELS labels...])
function(velk_add_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  velk_apply_flags(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main)
  if(COMMAND velk_add_cross_unit_tests)
    # A cross build names the tests without running the program.
    velk_add_cross_unit_tests(${name} ${ARG_SOURCES})
  elseif(ARG_LABELS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
