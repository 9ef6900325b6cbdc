// The busy flag of a channel: set while a statement works on the channel.
// A console event's handler may close the channels while the program runs:
// on POSIX as a signal handler on the program's one thread, in the middle
// of whatever it interrupted; on Windows on a thread of its own, at the
// same time as the main thread.  Either way the flag is what they share:
// taking it acquires what its last holder did with the channel, letting it
// go releases what this one did, and the handler only ever tries it, so it
// never waits for a statement.
#pragma once

#include <atomic>

namespace velk {

// A statement began on a channel whose flag is held.  When a console event
// is ending the run, its closing holds the flag: the calling thread stops
// for good while the event ends the process.  Otherwise a statement began
// on a channel whose statement is in progress, a defect: aborts.
[[noreturn]] void busy_flag_contended();

class BusyFlag {
 public:
  void lock() {
    if (held_.exchange(true, std::memory_order_acquire)) busy_flag_contended();
  }

  // Sets the flag if it is free; false when somebody holds it.
  bool try_lock() {
    return !held_.load(std::memory_order_relaxed) && !held_.exchange(true, std::memory_order_acquire);
  }

  void unlock() { held_.store(false, std::memory_order_release); }

  bool held() const { return held_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> held_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace velk
