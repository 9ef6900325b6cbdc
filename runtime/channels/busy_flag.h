// The busy flag of a channel: set while a statement works on the channel.
// A console event's handler may close the channels while the program runs:
// on POSIX as a signal handler on the program's one thread, in the middle
// of whatever it interrupted; on Windows on a thread of its own, at the
// same time as the main thread.  Either way the flag is what they share:
// taking it acquires what its last holder did with the channel, letting it
// go releases what this one did, and the handler only ever tries it, so it
// never waits for a statement.
//
// Taking the flag is a read-modify-write that both acquires and releases:
// a thread that finds the flag held has read the holder's own taking of it,
// and with it everything the holder did before (the end's claim, when the
// holder is a console event's closing), on weakly ordered processors too.
#pragma once

#include <atomic>

namespace velk {

// What a statement does when a console event's closing may have overtaken
// it: when the event is ending the run, the calling thread stops for good
// while the event ends the process; otherwise returns.  Whether an event
// ends the run is the end's claim, above the channels: the run-time
// installs the stop at start-up, before it registers the console events.
// Until then no event can be ending the run, and the channels' own stop
// returns.  Called from a console event's path too; never null.
using StatementStop = void (*)();
void set_statement_stop(StatementStop stop);
void stop_if_console_event_ends_run();

// A statement began on a channel whose flag is held.  When a console event
// is ending the run, its closing holds the flag: the calling thread stops
// for good while the event ends the process.  Otherwise a statement began
// on a channel whose statement is in progress, a defect: an internal error.
[[noreturn]] void busy_flag_contended();

class BusyFlag {
 public:
  // Sets the flag; a flag that is held already goes to busy_flag_contended.
  void lock() {
    if (held_.exchange(true, std::memory_order_acq_rel)) busy_flag_contended();
  }

  // Sets the flag if it is free; false when somebody holds it.
  bool try_lock() {
    return !held_.load(std::memory_order_acquire) && !held_.exchange(true, std::memory_order_acq_rel);
  }

  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace velk
