// The failure reporter.  Every failure of the program comes here at the
// point where it happens; nothing returns a status.  A severe condition
// writes its report (message line and traceback) to standard error, closes
// the channels and ends the process with the low 8 bits of its code.
#pragma once

#include <initializer_list>
#include <string>

#include "runtime/channel.h"
#include "runtime/condition_code.h"

namespace velk {

// A value for a template placeholder: %d takes an integer, %s a text.
struct MessageValue {
  MessageValue(int value) : is_text(false), integer(value) {}  // NOLINT: implicit by design
  MessageValue(const char* value) : is_text(true), text(value) {}  // NOLINT
  bool is_text;
  int integer = 0;
  const char* text = "";
};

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
[[noreturn]] void REPORT_CHANNEL_FAILURE(CONDITION_CODE code, ChannelStatement& statement,
                                         Disposal disposal);

// A severe failure with the system's error code behind it: writes the
// system-text line for `system_error` on its own (none when it is 0), then
// reports `code` with `values` as REPORT_CONDITION does.  For failures
// outside any channel statement (start-up).
[[noreturn]] void report_with_system_text(CONDITION_CODE code, int system_error,
                                          std::initializer_list<MessageValue> values);

// Composes the message line exactly as it is written (tag, severity word,
// number, filled template).  Exposed for tests.
std::string compose_message_line(CONDITION_CODE code, std::initializer_list<MessageValue> values);

// The text that begins every message line.
inline constexpr const char* kRunTimeTag = "velk";

// ---- Seam for tests and fuzz harnesses; the product never installs one. ----

struct ObservedFailure {
  CONDITION_CODE code = 0;
  bool names_channel = false;
  int channel = 0;
  std::string channel_name;
  int saved_error = 0;  // the system error the channel held, 0 when none
};

// Called in place of the severe end.  It must not return (tests throw the
// ObservedFailure); if it does, the severe end follows as usual.
using FailureObserver = void (*)(const ObservedFailure&);
void set_failure_observer(FailureObserver observer);

// Claims the end of the process for the program itself: a severe failure,
// or the main routine's return.  From then on a console event is not
// handled: its handler returns and the program's end goes on.  A claim held
// by a console event stays with it; a failure reported while the event ends
// the run (a failing close) can only come from within that ending.
void claim_process_end();

// Claims the end of the process for a console event's handler; false when
// it is already claimed.
bool claim_process_end_for_console_event();

}  // namespace velk
