// The end of a run.  A run ends in one of three ways: the main routine
// returns, a severe failure is reported, or a console event is handled.
// The first of them claims the end; the claim decides what a console event
// that comes later does, and whether a close that fails while the channels
// are closed is reported.  Every way ends through end_run, which closes the
// channels and exits.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "runtime/condition_code.h"
#include "runtime/message_line.h"

namespace velk {

enum class RunEnder { program, console_event };

// Claims the end of the run for `ender`; false when it is claimed already
// (by either).
bool claim_run_end(RunEnder ender);

// True once a console event has claimed the end: its report is then the
// run's only one.
bool console_event_ends_run();

// Claims the end of the run for the program.  When a console event has
// claimed it (on a thread of its own), the calling thread stops for good
// while the event ends the process; when the program has claimed it
// already, returns all the same.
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
// or none when that is empty too) and the message line for
// `code` to standard error in one piece, then makes the traceback and
// writes it after them, then end_run with the whole code (of which the
// platform may keep only the low bits).  The lines are composed before the
// claim and go out right after it: the traceback takes a while to make,
// and a console event that comes meanwhile cuts only the traceback short.
[[noreturn]] void severe_end(CONDITION_CODE code, std::initializer_list<MessageValue> values,
                             int system_error = 0, std::string_view own_text = {});

// A console event that came once the program had claimed the end: writes
// the severe end's lines when the event came between the claim and their
// write, so that they are never lost, then hands the event to
// platform_console_event_during_end (which ends the process at once on
// POSIX, and returns where events come on threads of their own).
void console_event_during_program_end(int event);

// Closes the channels (CLOSE_ALL_CHANNELS) and ends the process with
// `status`.
[[noreturn]] void end_run(std::uint32_t status);

// Closes the channels (CLOSE_ALL_CHANNELS, which skips the channel whose
// statement the event interrupted) and ends the process for a console
// event that claimed the end of the run, with the status the platform
// gives that event (platform_end_for_console_event).  An event that comes
// once the program has claimed the end goes to
// console_event_during_program_end instead.
[[noreturn]] void end_run_for_console_event(int event);

}  // namespace velk
