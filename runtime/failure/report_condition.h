// The failure reporter, the one way in for every condition.  Every failure
// of the program comes here at the point where it happens; nothing returns
// a status.  A severe condition writes its report (the system-text line
// when there is one, the message line and the traceback) to standard
// error, closes the channels and ends the process with its code as exit
// status (of which POSIX keeps the low 8 bits).
//
// Declared here, below the channels, so that every room that fails can
// call it.  What a severe condition does past its lines (the traceback, the
// closing, the end of the run) is the severe end that the run-time installs
// at start-up (runtime/failure/severe_end.h).  A failing statement on a
// channel reports through the channels (runtime/channels/statement_failure.h),
// which take the channel's part and come here.
#pragma once

#include <initializer_list>
#include <string_view>

#include "runtime/failure/condition_code.h"
#include "runtime/failure/message_line.h"

namespace velk {

// What a condition's report says besides its code, as a caller names it:
//   {.values = {number, name}}                 the template's values
//   {.values = ..., .system_error = error}     the system's error behind it
//   {.values = ..., .own_text = text}          the run-time's own explanation
struct ConditionDetails {
  // The template's values.  For a failing statement they are the channel's
  // number and name.
  std::initializer_list<MessageValue> values = {};
  // The system's error code behind the failure (a channel's saved error, or
  // one outside any channel statement: start-up, an open that failed before
  // its channel was entered); 0 when none.  Its text is a line of its own
  // before the message line.
  int system_error = 0;
  // A failure that the run-time explains itself: a line "velk: <text>"
  // stands where the system-text line would.  Empty when none.
  std::string_view own_text = {};
};

// The severe condition `number`: hands it to the severe end, and should
// that return, the run ends as a defect.  Never returns.
[[noreturn]] void REPORT_SEVERE_CONDITION(Message number, const ConditionDetails& details = {});

// Composes the message line for `code` from its catalogue template and
// writes it to standard error.  Info and error conditions return after the
// write; a severe code goes to REPORT_SEVERE_CONDITION and does not return.
void REPORT_CONDITION(CONDITION_CODE code, const ConditionDetails& details = {});

}  // namespace velk
