#include "runtime/run/startup.h"

#include "runtime/channels/channel.h"
#include "runtime/channels/record_capacity.h"
#include "runtime/failure/report_condition.h"
#include "runtime/platform/platform.h"
#include "runtime/run/console_events.h"
#include "runtime/run/run_hooks.h"
#include "runtime/traceback/traceback.h"

namespace velk {
namespace {

void keep_standard_stream(StandardStream stream, int console_channel, const char* console_name) {
  const SystemError error = platform_keep_standard_stream(stream);
  if (error != 0) {
    REPORT_SEVERE_CONDITION(Message::open_failure,
                            {.values = {console_channel, console_name}, .system_error = error});
  }
}

}  // namespace

void start_up(std::span<const std::string_view> program_routines) {
  // First: a failure from here on ends the run as the run-time ends it.
  install_run_hooks();
  set_program_routines(program_routines);
  platform_set_floating_point_environment();
  keep_standard_stream(StandardStream::input, kConsoleInputChannel, "CONIN$");
  keep_standard_stream(StandardStream::output, kConsoleOutputChannel, "CONOUT$");
  // Standard error is not a channel; a report about it goes nowhere anyway.
  keep_standard_stream(StandardStream::error, kConsoleOutputChannel, "CONOUT$");
  set_record_capacity_cap(platform_memory_cap());
  register_console_event_handler();
}

}  // namespace velk
