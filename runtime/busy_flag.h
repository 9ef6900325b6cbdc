// The busy flag of a channel: set while a statement works on the channel.
// The program runs on one thread, and the only code that can come between
// two steps of a statement is a console event's handler on that same thread,
// which either ends the process or returns at once.  So the flag needs no
// lock and no atomic read-modify-write: it only has to be seen as the
// statement left it by a handler that interrupts the statement anywhere,
// which a lock-free atomic between signal fences gives.
#pragma once

#include <atomic>
#include <cstdlib>

namespace velk {

class BusyFlag {
 public:
  // Sets the flag.  A statement never begins on a channel whose statement is
  // in progress: that would be a defect, and it aborts.
  void lock() {
    if (held()) std::abort();
    set(true);
  }

  // Sets the flag if it is free; false when a statement holds it.
  bool try_lock() {
    if (held()) return false;
    set(true);
    return true;
  }

  void unlock() { set(false); }

  bool held() const {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return held_.load(std::memory_order_relaxed);
  }

 private:
  void set(bool value) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    held_.store(value, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }

  std::atomic<bool> held_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace velk
