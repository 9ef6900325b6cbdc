// Who ends the run.  A run ends in one of three ways: the main routine
// returns, a severe failure is reported, or a console event is handled.
// The first of them claims the end; the claim decides what a console event
// that comes later writes (its own line, or what is left of the failure's
// lines), and whether a close that fails while the channels are closed is
// reported.  Apart from the claim, the process's end itself is taken once,
// right before it: by the program (end_run) or by the first console event.
#pragma once

namespace velk {

enum class RunEnder { program, console_event };

// Claims the end of the run for `ender`; false when it is claimed already
// (by either).  The claim gives the console input back first of all, as a
// report or a close may block and an event then ends the process at once.
bool claim_run_end(RunEnder ender);

// True once a console event is ending the process: its report is then the
// run's only one.
bool console_event_ends_run();

// Claims the end of the run for the program.  When a console event is
// ending the process (on a thread of its own), the calling thread stops for
// good meanwhile; when the program has claimed the end already, returns all
// the same.
void claim_run_end_for_program();

// Who takes the end of the process: nobody yet, the program, or the console
// event of that number (0 and up).
inline constexpr int kNobodyEnds = -1;
inline constexpr int kProgramEnds = -2;

// Takes the end of the process for `ender` (kProgramEnds or an event's
// number).  Returns kNobodyEnds when it is taken, otherwise whoever took it
// first.
int take_process_end(int ender);

}  // namespace velk
