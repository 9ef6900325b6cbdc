// The failure reporter, the one way in for every condition.  Every failure
// of the program comes here at the point where it happens; nothing returns
// a status.  A severe condition writes its report (the system-text line
// when there is one, the message line and the traceback) to standard
// error, closes the channels and ends the process with its code as exit
// status (of which POSIX keeps the low 8 bits).
//
// Declared here, below the channels, so that every room that fails can
// call it; defined on top of the run-time (runtime/run/report_condition.cc),
// where the channel, the report's lines, the traceback and the end of the
// run meet.
#pragma once

#include <initializer_list>
#include <string_view>

#include "runtime/failure/condition_code.h"
#include "runtime/failure/message_line.h"

namespace velk {

class ChannelStatement;

// What a failing statement leaves of its channel.
enum class Disposal {
  keep_open,  // a failed read or write: the end-of-run closing closes it
  discard,    // a failed open: the channel is forgotten, its file not closed
};

// What a condition's report says besides its code, as a caller names it:
//   {.values = {number, name}}                 the template's values
//   {.statement = &statement}                  a failing statement on a channel
//   {.values = ..., .system_error = error}     the system's error behind it
//   {.values = ..., .own_text = text}          the run-time's own explanation
struct ConditionDetails {
  // The template's values.  For a failing statement they are the channel's
  // number and name instead.
  std::initializer_list<MessageValue> values = {};
  // A failing statement on a channel: the report ends the statement, takes
  // the channel's saved error (and clears it) as the system's error, and
  // disposes of the channel as `disposal` says.
  ChannelStatement* statement = nullptr;
  Disposal disposal = Disposal::keep_open;
  // The system's error code behind a failure outside any channel statement
  // (start-up, an open that failed before its channel was entered); 0 when
  // none.  Its text is a line of its own before the message line.
  int system_error = 0;
  // A failure that the run-time explains itself: a line "velk: <text>"
  // stands where the system-text line would.  Empty when none.
  std::string_view own_text = {};
};

// Composes the message line for `code` from its catalogue template and
// writes it to standard error.  Info and error conditions return after the
// write; a severe condition does not return.
void REPORT_CONDITION(CONDITION_CODE code, const ConditionDetails& details = {});

}  // namespace velk
