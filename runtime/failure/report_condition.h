// The failure reporter.  Every failure of the program comes here at the
// point where it happens; nothing returns a status.  A severe condition
// writes its report (message line and traceback) to standard error, closes
// the channels and ends the process with its code as exit status (of which
// POSIX keeps the low 8 bits).
#pragma once

#include <initializer_list>
#include <string_view>

#include "runtime/failure/condition_code.h"
#include "runtime/failure/message_line.h"

namespace velk {

class ChannelStatement;

// Composes the message line for `code` from its catalogue template and
// writes it to standard error.  Info and error conditions return after the
// write; a severe condition does not return.
void REPORT_CONDITION(CONDITION_CODE code, std::initializer_list<MessageValue> values = {});

// REPORT_CONDITION for a severe message, declared as not returning.
[[noreturn]] void report_severe(Message number, std::initializer_list<MessageValue> values = {});

// What a failing statement leaves of its channel.
enum class Disposal {
  keep_open,  // a failed read or write: the end-of-run closing closes it
  discard,    // a failed open: the channel is forgotten, its file not closed
};

// The entry for a failing statement on a channel: ends the statement,
// writes the system-text line if the channel saved an error code (and clears
// it), disposes of the channel, then reports `code` with the channel's
// number and name.
[[noreturn]] void REPORT_CHANNEL_FAILURE(CONDITION_CODE code, ChannelStatement& statement, Disposal disposal);

// A severe failure with the system's error code behind it: writes the
// system-text line for `system_error` on its own (none when it is 0), then
// reports `code` with `values` as REPORT_CONDITION does.  For failures
// outside any channel statement (start-up, an open that failed before its
// channel was entered).
[[noreturn]] void report_with_system_text(CONDITION_CODE code, int system_error,
                                          std::initializer_list<MessageValue> values);

// The same for a failure that the run-time explains itself: a line
// "velk: <text>" stands where the system-text line would.
[[noreturn]] void report_with_own_text(CONDITION_CODE code, std::string_view text,
                                       std::initializer_list<MessageValue> values);

}  // namespace velk
