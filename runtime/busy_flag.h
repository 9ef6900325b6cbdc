// The busy flag of a channel: a lock that a statement holds while it works
// on the channel.  Unlike a bare mutex it knows whether the calling thread
// holds it, so the end-of-run closing, when it runs on the thread whose
// statement is in progress (a hang-up seen by the console reader), skips
// that channel instead of locking it a second time.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace velk {

class BusyFlag {
 public:
  // Waits until no other statement holds the flag.  The calling thread must
  // not hold it already.
  void lock() {
    mutex_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }

  // Takes the flag if it is free; false when any thread, the calling one
  // included, holds it.  Never waits.
  bool try_lock() {
    if (held_by_this_thread() || !mutex_.try_lock()) return false;
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
  }

  void unlock() {
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }

  // Only the holder stores its own id, and it clears it before letting go,
  // so a relaxed load is exact for the question "do I hold it?".
  bool held_by_this_thread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
};

}  // namespace velk
