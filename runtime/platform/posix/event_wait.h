// Waits that let the console events in while the program otherwise holds
// them off (console_events.cc), for the writes that may have to wait.
// POSIX only.
#pragma once

#include <poll.h>
#include <time.h>

namespace velk::real {

// True between platform_hold_console_events and its release, but for the
// waits below.
bool console_events_held();

// Waits until `fd` polls ready for `events`, for at most `timeout` (no
// limit when null), with the console events let in for the wait alone: a
// hold is lifted for it (an event that came during the hold is taken
// first), and in a console event's handler its signals are let in.
// 1 when ready (an error or a hang-up included), 0 when the time passed,
// -1 when a signal (not a console event's: its handler does not return) or
// a failure of the wait cut it short, with errno set.  Safe in a signal
// handler.
int wait_letting_events_in(int fd, short events, const timespec* timeout);

}  // namespace velk::real
