#include "runtime/run/run_end.h"

#include "runtime/failure/report_lines.h"
#include "runtime/platform/platform.h"
#include "runtime/run/channel_closing.h"
#include "runtime/run/end_claim.h"

namespace velk {
namespace {

// A console event waits this long for standard error to take its line.
constexpr unsigned kEventWriteLimitMs = 2000;

}  // namespace

bool end_run_for_console_event(int event, const char* line, std::size_t length) {
  if (const int ender = take_process_end(event); ender != kNobodyEnds) {
    // The program's exit comes next, with its own status; or a second event
    // came while the first one is handled, which ends the process at once.
    if (ender == kProgramEnds) return true;
    platform_end_for_console_event(ender);
  }
  if (claim_run_end(RunEnder::console_event) || !report_under_way()) {
    platform_write_standard_error_within(line, length, kEventWriteLimitMs);
  } else {
    // A failure's report is under way: its lines are out, or the event
    // writes what is left of them; the traceback is cut short.
    write_rest_of_report_lines(kEventWriteLimitMs);
  }
  CLOSE_ALL_CHANNELS();
  platform_end_for_console_event(event);
}

void end_run(std::uint32_t status) {
  CLOSE_ALL_CHANNELS();
  // A console event that is ending the process (on a thread of its own)
  // ends it with its status.
  if (take_process_end(kProgramEnds) != kNobodyEnds) platform_park();
  platform_exit(status);
}

}  // namespace velk
