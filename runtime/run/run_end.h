// The end of a run.  A run ends in one of three ways: the main routine
// returns, a severe failure is reported, or a console event is handled.
// The first of them claims the end; the claim decides what a console event
// that comes later writes (its own line, or what is left of the failure's
// lines), and whether a close that fails while the channels are closed is
// reported.  The program's ways end through end_run, an event through
// end_run_for_console_event; each closes the channels and exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "runtime/failure/condition_code.h"
#include "runtime/failure/message_line.h"

namespace velk {

enum class RunEnder { program, console_event };

// Claims the end of the run for `ender`; false when it is claimed already
// (by either).
bool claim_run_end(RunEnder ender);

// True once a console event is ending the process: its report is then the
// run's only one.
bool console_event_ends_run();

// Claims the end of the run for the program.  When a console event is
// ending the process (on a thread of its own), the calling thread stops for
// good meanwhile; when the program has claimed the end already, returns all
// the same.
void claim_run_end_for_program();

// A statement began on a channel whose busy flag is held (busy_flag.h).
// When a console event is ending the run, its closing holds the flag: the
// calling thread stops for good while the event ends the process.
// Otherwise a statement began on a channel whose statement is in progress,
// a defect: aborts.
[[noreturn]] void busy_flag_contended();

// A statement found its channel closed, or is about to connect a console
// channel (channel.h): when a console event has claimed the end, its
// closing may have closed the channel, and the calling thread stops for
// good while the event ends the process; otherwise returns.
void statement_found_channel_closed();

// The end-of-run closing.  Runs its body only if a channel was opened since
// it last ran; visits channels in ascending number (-5..99 first, then the
// rest), skips any channel whose statement is in progress (the one a
// console event interrupted), closes the others.  A failing close is
// message 28 without the system-text line, and the channels after it stay
// open; when a console event ends the run it is not reported at all.
// Allocates nothing, so it also serves a report made without memory.
void CLOSE_ALL_CHANNELS();

// The severe end: shows the failure to the failure observer (the tests'
// seam), claims the end for the program, writes the system-text
// line for `system_error` (when it is 0, a line of `own_text` in its place,
// or none when that is empty too) and the message line for `code` to
// standard error, then makes the traceback and writes it after them, then
// end_run with the whole code (of which the platform may keep only the low
// bits).  The lines are composed before the claim and go out right after
// it: the traceback takes a while to make, and a console event that comes
// meanwhile cuts only the traceback short.  The lines are written with the
// console events held off, and standard error is waited for with them let
// in: an event that comes before the lines are out writes them itself
// (end_run_for_console_event).
[[noreturn]] void severe_end(CONDITION_CODE code, std::initializer_list<MessageValue> values,
                             int system_error = 0, std::string_view own_text = {});

// Closes the channels (CLOSE_ALL_CHANNELS) and ends the process with
// `status`.  Where a console event on a thread of its own is ending the
// process already, the calling thread stops for good instead.
[[noreturn]] void end_run(std::uint32_t status);

// A console event's end of the run, whenever the event comes.  The first
// event to come takes the end of the process: it writes `line` (its message
// line), or, when a failure's report is under way, what is left of the
// failure's lines, waiting at most some 2 s for standard error to take
// them, with the events let in while it waits; then it closes the channels
// (CLOSE_ALL_CHANNELS skips those that a statement or the program's own
// closing holds) and ends the process with the status the platform gives
// the event.  A second event, while the first is handled, ends the process
// at once with the first one's status.  Returns (true) only when the
// program is ending the process this very moment (past its closing, in
// end_run): its status stands, and the event writes nothing.
bool end_run_for_console_event(int event, const char* line, std::size_t length);

}  // namespace velk
