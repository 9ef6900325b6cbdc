#include "runtime/platform/platform.h"

namespace velk {

// Designated, in the order of the members, so that the compiler checks the
// order; a member left out is caught by -Wmissing-field-initializers.
constinit PlatformTable platform_table = {
    .standard_handle = real::platform_standard_handle,
    .keep_standard_stream = real::platform_keep_standard_stream,
    .read = real::platform_read,
    .write_all = real::platform_write_all,
    .cut_back = real::platform_cut_back,
    .close = real::platform_close,
    .let_go_standard_handle = real::platform_let_go_standard_handle,
    .usage_argument = real::platform_usage_argument,
    .open = real::platform_open,
    .file_identity = real::platform_file_identity,
    .name_identity = real::platform_name_identity,
    .access_refused = real::platform_access_refused,
    .classify_open_error = real::platform_classify_open_error,
    .truncate = real::platform_truncate,
    .full_path = real::platform_full_path,
    .seekable_offset = real::platform_seekable_offset,
    .seek = real::platform_seek,
    .system_text = real::platform_system_text,
    .memory_cap = real::platform_memory_cap,
    .register_console_events = real::platform_register_console_events,
    .hold_console_events = real::platform_hold_console_events,
    .release_console_events = real::platform_release_console_events,
    .console_hung_up = real::platform_console_hung_up,
    .control_c_disabled = real::platform_control_c_disabled,
    .wait_for_standard_error = real::platform_wait_for_standard_error,
    .write_standard_error_within = real::platform_write_standard_error_within,
    .exit = real::platform_exit,
    .end_for_console_event = real::platform_end_for_console_event,
    .yield = real::platform_yield,
    .park = real::platform_park,
    .set_floating_point_environment = real::platform_set_floating_point_environment,
    .module_of_address = real::platform_module_of_address,
    .program_path = real::platform_program_path,
    .link_time_address = real::platform_link_time_address,
    .write_apart = real::platform_write_apart,

    .open_existing_for_reading = real::platform_open_existing_for_reading,
};

}  // namespace velk
