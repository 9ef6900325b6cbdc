#include "runtime/run/run_hooks.h"

#include "runtime/channels/busy_flag.h"
#include "runtime/failure/report_lines.h"
#include "runtime/failure/severe_end.h"
#include "runtime/platform/platform.h"
#include "runtime/run/end_claim.h"
#include "runtime/run/run_end.h"
#include "runtime/traceback/traceback.h"

namespace velk {
namespace {

// A traceback of 21 rows.  Static, so that a report can be made when no
// memory can be had.
char traceback_rows[8192];

// The severe end: composes the report's lines, claims the end for the
// program, writes the lines, then makes the traceback and writes it after
// them, then end_run with the whole code (of which the platform may keep
// only the low bits).  The lines are composed before the claim and go out
// right after it: the traceback takes a while to make, and a console event
// that comes meanwhile cuts only the traceback short.
[[noreturn]] void end_run_for_severe_condition(CONDITION_CODE code, const ConditionDetails& details) {
  compose_report_lines(code, details.values, details.system_error, details.own_text);
  claim_run_end_for_program();
  write_report_lines();
  write_to_standard_error(traceback_rows, write_traceback(traceback_rows, sizeof traceback_rows));
  end_run(code);
}

// A statement overtaken by a console event's closing: when the event is
// ending the run, the calling thread stops for good while it ends the
// process.
void park_if_console_event_ends_run() {
  if (console_event_ends_run()) platform_park();
}

}  // namespace

void install_run_hooks() {
  set_severe_end(end_run_for_severe_condition);
  set_statement_stop(park_if_console_event_ends_run);
}

}  // namespace velk
