// The real platform's functions, which runtime/platform/platform_table.cc
// puts in the table: the ones that runtime/platform/posix/ or
// runtime/platform/windows/ defines, of the types that platform.h gives
// them.  Seen by the platform's own files alone.
#pragma once

#include "runtime/platform/platform.h"

namespace velk::real {

// Naming the type through decltype ties each signature to platform.h. A definition here with other
// parameters would be a separate overload, leaving the declared function undefined at link time.
decltype(velk::platform_standard_handle) platform_standard_handle;
decltype(velk::platform_keep_standard_stream) platform_keep_standard_stream;
decltype(velk::platform_read) platform_read;
decltype(velk::platform_write_all) platform_write_all;
// The length counts bytes to drop, not the size to keep: on POSIX, at offset 100 a length of 30
// truncates the file to 70 and moves the offset there. A descriptor that cannot seek is left
// alone.
decltype(velk::platform_cut_back) platform_cut_back;
decltype(velk::platform_close) platform_close;
decltype(velk::platform_let_go_standard_handle) platform_let_go_standard_handle;
decltype(velk::platform_usage_argument) platform_usage_argument;
decltype(velk::platform_open) platform_open;
decltype(velk::platform_file_identity) platform_file_identity;
decltype(velk::platform_name_identity) platform_name_identity;
decltype(velk::platform_access_refused) platform_access_refused;
decltype(velk::platform_classify_open_error) platform_classify_open_error;
decltype(velk::platform_truncate) platform_truncate;
decltype(velk::platform_full_path) platform_full_path;
decltype(velk::platform_seekable_offset) platform_seekable_offset;
decltype(velk::platform_seek) platform_seek;
decltype(velk::platform_system_text) platform_system_text;
decltype(velk::platform_memory_cap) platform_memory_cap;
decltype(velk::platform_register_console_events) platform_register_console_events;
decltype(velk::platform_hold_console_events) platform_hold_console_events;
decltype(velk::platform_release_console_events) platform_release_console_events;
decltype(velk::platform_console_hung_up) platform_console_hung_up;
decltype(velk::platform_control_c_disabled) platform_control_c_disabled;
decltype(velk::platform_wait_for_standard_error) platform_wait_for_standard_error;
decltype(velk::platform_write_standard_error_within) platform_write_standard_error_within;
// A function's type does not carry [[noreturn]], so decltype loses it and it is written out again
// here.
[[noreturn]] decltype(velk::platform_exit) platform_exit;
[[noreturn]] decltype(velk::platform_end_for_console_event) platform_end_for_console_event;
decltype(velk::platform_yield) platform_yield;
[[noreturn]] decltype(velk::platform_park) platform_park;
decltype(velk::platform_set_floating_point_environment) platform_set_floating_point_environment;
decltype(velk::platform_module_of_address) platform_module_of_address;
decltype(velk::platform_program_path) platform_program_path;
// On Windows, an image loaded at 0x50000 with preferred base 0x10000 turns 0x51234 into 0x11234,
// before any load bias is added; an address outside the image gives 0.
decltype(velk::platform_link_time_address) platform_link_time_address;
// On POSIX the writer runs in a forked child, so only its text comes back, cut to the capacity; a
// failure or a timeout gives 0.
decltype(velk::platform_write_apart) platform_write_apart;

}  // namespace velk::real
