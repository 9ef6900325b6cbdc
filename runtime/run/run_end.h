// The end of the process.  The program's ways end through end_run (its
// main routine's return, a severe failure's report), a console event
// through end_run_for_console_event; each closes the channels and exits.
// Whoever claimed the end of the run (end_claim.h), the first of them to
// take the end of the process ends it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velk {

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
