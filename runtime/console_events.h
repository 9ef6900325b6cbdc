// Console events on this platform: the interrupt key (SIGINT) is event 0,
// "control-C"; the quit key (SIGQUIT) takes the place of the break key as
// event 1, "control-BREAK"; a hang-up of the terminal (SIGHUP) takes the
// place of closing the console window as event 2, "window-CLOSE".  They are
// taken on a thread of their own, so the handler runs in ordinary thread
// context while the main thread may be waiting in a read.  A signal that
// the parent process set to be ignored (as nohup does) stays ignored.
#pragma once

namespace velk {

enum ConsoleEvent : int { control_c = 0, control_break = 1, window_close = 2 };

// Blocks the console-event signals in the calling thread (before any other
// thread exists, so every later thread inherits the mask), ignores SIGPIPE
// (a write to a closed pipe then fails with EPIPE and is reported), starts
// the thread that takes the events, and notes whether standard input and
// output are terminals.  If the thread cannot be started, reports message
// 41.  The main thread claims the process end (claim_process_end) before
// its normal end, so an event that comes later is not handled.
void register_console_event_handler();

// The handler.  For events 0, 1 and 2 it reports message 200 with the
// event's word (no traceback), closes the channels and ends the process;
// it does not return.  If another thread is already ending the process, it
// waits for that instead.  Event 1 ends with status 1, event 2 with
// status 2; event 0 ends the process by SIGINT, so that its parent sees a
// run killed by the interrupt (status 130 in a shell).  For any other event
// it returns false: not handled.
bool ON_CONSOLE_EVENT(int event);

// True when standard input (or standard output) was a terminal at start-up
// and that terminal has since hung up.  The main thread asks this when a
// console read or write fails or ends, and calls ON_CONSOLE_EVENT
// (window_close) when it is true, so a closed terminal is handled as the
// event it is, whichever thread sees it first.
bool console_hung_up();

}  // namespace velk
