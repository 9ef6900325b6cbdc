// Console events on this platform: the interrupt key (SIGINT) is event 0,
// "control-C"; the quit key (SIGQUIT) takes the place of the break key as
// event 1, "control-BREAK"; a hang-up of the terminal (SIGHUP) takes the
// place of closing the console window as event 2, "window-CLOSE".  The
// handler runs as the signal's handler, on the program's one thread, in the
// middle of whatever it was doing: waiting in a read, or inside a statement.
// So it does only what is safe there (composing into fixed storage, write,
// close, _exit), and the end-of-run closing skips the channel of a statement
// it interrupted.  A signal that the parent process set to be ignored (as
// nohup does) stays ignored.
#pragma once

namespace velk {

enum ConsoleEvent : int { control_c = 0, control_break = 1, window_close = 2 };

// Installs the handler for the console-event signals, ignores SIGPIPE and
// SIGXFSZ (a write to a closed pipe or beyond the file-size limit then fails
// with EPIPE or EFBIG and is reported), and notes whether standard input
// and output are terminals.
void register_console_event_handler();

// The handler.  For events 0, 1 and 2 it reports message 200 with the
// event's word (no traceback), closes the channels and ends the process;
// it does not return.  Event 1 ends with status 1, event 2 with status 2;
// event 0 ends the process by SIGINT, so that its parent sees a run killed
// by the interrupt (status 130 in a shell).  If the program is already
// ending the process (the event interrupted that ending, which may be
// blocked), it ends the process at once in the same way, without a report.
// For any other event it returns false: not handled.
bool ON_CONSOLE_EVENT(int event);

// True when standard input (or standard output) was a terminal at start-up
// and that terminal has since hung up.  The program asks this when a
// console read or write fails or ends, and calls ON_CONSOLE_EVENT
// (window_close) when it is true, so a closed terminal is handled as the
// event it is, whether the reader or the hang-up signal sees it first.
bool console_hung_up();

}  // namespace velk
