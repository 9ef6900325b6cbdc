// The severe end: what a severe condition does once it is reported (its
// lines, then the end of the process).  The failure room's own end writes
// the lines and ends the process with the code; the run-time installs its
// full end at start-up (the traceback, the end's claim, the closing of the
// channels), before any console event is registered.
#pragma once

#include "runtime/failure/condition_code.h"
#include "runtime/failure/report_condition.h"

namespace velk {

// Must not return; if it does, REPORT_SEVERE_CONDITION ends the run as a
// defect.
using SevereEnd = void (*)(CONDITION_CODE code, const ConditionDetails& details);

// Installs `end` (never null) and returns the one it replaces.
SevereEnd set_severe_end(SevereEnd end);

// The failure room's own end: composes and writes the report's lines, then
// ends the process with `code` as its status.
[[noreturn]] void write_lines_and_exit(CONDITION_CODE code, const ConditionDetails& details);

}  // namespace velk
