// Channels: numbered connections to a text source or sink, and the table
// that holds them for the whole run.  A console event's handler may close
// the channels at any moment (busy_flag.h): every statement on a channel
// holds the channel's `busy` lock, and the end-of-run closing only
// try-locks, skipping a channel whose statement is still in progress.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>  // std::unique_lock, std::lock_guard over the busy flag
#include <string_view>

#include "runtime/channels/busy_flag.h"
#include "runtime/channels/channel_numbers.h"
#include "runtime/channels/heap_bytes.h"
#include "runtime/platform/platform.h"

namespace velk {

// A statement found its channel closed, or is about to connect a console
// channel: when a console event has claimed the end, its closing may have
// closed the channel, and the calling thread stops for good while the
// event ends the process; otherwise returns (stop_if_console_event_ends_run).
inline void statement_found_channel_closed() { stop_if_console_event_ends_run(); }

struct Channel {
  int number = 0;
  HeapText name;                          // "CONIN$", "CONOUT$" or the file's full path
  SystemHandle handle = kNoSystemHandle;  // operating-system handle
  SystemError saved_error = 0;            // kept for the system-text line; 0 when none
  // Read without the lock to find a channel, and again under it: the
  // event's closing may have closed the channel in between.
  std::atomic<bool> open{false};
  BusyFlag busy;  // held by a statement while it works on the channel

  // Input side, used by the free-format reader: bytes read from `handle` and not
  // yet consumed, and whether the source has ended.
  HeapBytes input;
  std::size_t input_pos = 0;
  bool input_ended = false;
  SystemError end_error = 0;  // the system's code when it gave the end as an error

  // The record buffer: the current input record, or the output record
  // being built.
  HeapBytes record;
};

// Holds a channel's busy lock for the length of one statement.  A failing
// statement ends itself (releases the lock) before the failure is reported,
// so the end-of-run closing can still close the channel.
class ChannelStatement {
 public:
  explicit ChannelStatement(Channel& channel) : channel_(channel), lock_(channel.busy) {
    // A console event's closing may have closed it before the lock was taken
    // (statement_found_channel_closed).
    if (!channel.open.load(std::memory_order_acquire)) [[unlikely]]
      statement_found_channel_closed();
  }
  ChannelStatement(const ChannelStatement&) = delete;
  ChannelStatement& operator=(const ChannelStatement&) = delete;

  Channel& channel() const { return channel_; }
  void end() {
    if (lock_.owns_lock()) lock_.unlock();
  }

 private:
  Channel& channel_;
  std::unique_lock<BusyFlag> lock_;
};

// The open channel with this number, or nullptr.
Channel* find_channel(int number);

// The channel that a statement on `number` works on, for the statement the
// caller begins on it: the open channel with that number, the console
// channels connected on first use.  The program works only on channels it
// has opened, so any other number is a defect (an internal error), unless
// a console event's closing closed the channel: the calling thread then
// stops for good while the event ends the process.
Channel& statement_channel(int number);

// Registers an open channel on `handle` and marks that a channel has been opened
// since the last end-of-run closing.  The number must not be open already.
// No memory for the name is Message::no_virtual_memory, and the run ends.
Channel& connect_channel(int number, std::string_view name, SystemHandle handle);

// The console channels, connected to standard input (-4, "CONIN$") and
// standard output (-1, "CONOUT$") on first use.  Not once a console event
// has claimed the end: its closing may have closed the standard handle,
// whose value may name another object by then; the calling thread then
// stops for good while the event ends the process.
Channel& console_input();
Channel& console_output();

// Forgets a channel without closing its handle.  The caller holds the
// channel's busy flag (through its statement, or in the end-of-run closing).
void forget_channel(Channel& channel);

// The most channels the table holds.
inline constexpr std::size_t kChannelSlots = 8;

// The table's part in the end-of-run closing.  Runs only if a channel was
// opened since it last ran (and returns 0 otherwise): takes the busy lock of
// every open channel that no statement holds (a busy one is the channel of a
// statement a console event interrupted, and is skipped) and puts them in
// `taken` in closing order, -5..99 ascending first, then the rest ascending.
// Returns their number; the caller closes them and lets their locks go.
std::size_t take_channels_for_closing(Channel* (&taken)[kChannelSlots]);

}  // namespace velk
