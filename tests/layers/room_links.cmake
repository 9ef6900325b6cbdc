# The rooms are real for the linker too (included by tests/layers and by
# the Windows tests): each room's library, linked whole, links into a
# program with only the rooms below it (and the reader and threads library
# that the rooms name).  The link is the test; the test runs the program it
# made.
set(room_links
  "platform:"
  "failure:velk_platform"
  "traceback:velk_failure,velk_platform"
  "channels:velk_failure,velk_platform"
  "run:velk_traceback,velk_channels,velk_failure,velk_platform")
foreach(entry ${room_links})
  string(REGEX REPLACE "[:,]" ";" parts "${entry}")
  list(POP_FRONT parts room)
  set(program layers_link_${room})
  add_executable(${program} ${CMAKE_CURRENT_LIST_DIR}/room_link.cc)
  velk_apply_flags(${program})
  target_link_libraries(${program} PRIVATE "-Wl,--whole-archive" $<TARGET_FILE:velk_${room}>
                        "-Wl,--no-whole-archive" ${VELK_LIBBACKTRACE} ${parts} Threads::Threads)
  # The room's own link options (the platform's, on Windows).
  target_link_options(${program} PRIVATE $<TARGET_PROPERTY:velk_${room},INTERFACE_LINK_OPTIONS>)
  add_dependencies(${program} velk_run)
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    velk_wine_test(layers.links.${room} ${VELK_WINE_RUN} $<TARGET_FILE:${program}>)
  else()
    add_test(NAME layers.links.${room} COMMAND ${program})
  endif()
endforeach()
