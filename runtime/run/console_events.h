// Console events: control-C (0), control-BREAK (1) and window-CLOSE (2), as
// the platform delivers them (runtime/platform/platform.h).  On POSIX they are the
// interrupt, quit and hang-up signals, and the handler runs as the signal's
// handler on the program's one thread, in the middle of whatever it was
// doing; on Windows it runs on a thread the system makes for the event,
// concurrently with the main thread.  Either way it does only what is safe
// there (composing into fixed storage, write, close, the process end), and
// the end-of-run closing skips the channel of a statement in progress.
#pragma once

#include "runtime/platform/held_console_events.h"

namespace velk {

enum ConsoleEvent : int { control_c = 0, control_break = 1, window_close = 2 };

// Installs the run's hooks (run_hooks.h), then registers ON_CONSOLE_EVENT
// for the console events (on POSIX also ignoring
// SIGPIPE and SIGXFSZ, so that a write to a closed pipe or beyond the
// file-size limit fails with EPIPE or EFBIG and is reported, and noting
// whether standard input and output are terminals).
void register_console_event_handler();

// The handler.  For events 0, 1 and 2 it reports message 200 with the
// event's word (no traceback), closes the channels and ends the process;
// it does not return.  Event 1 ends with status 1, event 2 with status 2;
// event 0 ends the process as the platform tells an interrupted run (by
// SIGINT on POSIX, status 130 in a shell; STATUS_CONTROL_C_EXIT on
// Windows).  It does so whenever it comes, the program's own end included;
// when a failure's report is under way, it writes what is left of the
// failure's lines in place of its own and cuts the traceback short.  It
// waits at most some 2 s for standard error to take its line, and a
// second event meanwhile ends the process at once (run_end.h).  It returns
// true only when the program's exit was already under way, which then goes
// on.  For any other event it returns false: not handled.
bool ON_CONSOLE_EVENT(int event);

// A console read or write that met a hung-up terminal (console_hung_up)
// hands it over to the window-CLOSE event, as its signal would: with the
// other console events held off from before the event claims the end, so
// that none comes between the hang-up and its handling (one that comes
// while it waits for standard error ends the run at once, with status 2).
// Does not return when the event is handled; when the program's exit was
// under way already, releases the events and returns.
void hand_over_console_hang_up();

// True when standard input (or standard output) was a terminal at start-up
// and that terminal has since hung up.  The program asks this when a
// console read or write fails or ends, and calls ON_CONSOLE_EVENT
// (window_close) when it is true, so a closed terminal is handled as the
// event it is, whether the reader or the hang-up signal sees it first.
bool console_hung_up();

}  // namespace velk
