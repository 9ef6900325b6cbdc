#include "runtime/channels/channel.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "runtime/failure/internal_error.h"
#include "runtime/failure/report_condition.h"

namespace velk {
namespace {

// A run uses four channels at most; the slots never move, so a pointer to a
// channel stays valid for the whole run.
std::array<Channel, kChannelSlots> slots;
std::atomic<bool> opened_since_closing{false};

// Order of the end-of-run closing: -5..99 ascending, then the others ascending.
bool closes_before(const Channel* a, const Channel* b) {
  const bool a_low = a->number >= -5 && a->number <= 99;
  const bool b_low = b->number >= -5 && b->number <= 99;
  if (a_low != b_low) return a_low;
  return a->number < b->number;
}

bool is_open_with_number(const Channel& slot, int number) {
  return slot.open.load(std::memory_order_acquire) && slot.number == number;
}

}  // namespace

Channel* find_channel(int number) {
  // A console event's closing may close the channel found before the
  // caller takes it; a statement checks again once it holds it.
  for (Channel& slot : slots) {
    if (is_open_with_number(slot, number)) return &slot;
  }
  return nullptr;
}

Channel& statement_channel(int number) {
  // The channels of the recent statements are tried first: a long table
  // alternates between a few channels.  Slots never move, so a slot is the
  // channel while it is open under that number.
  struct Recent {
    int number = 0;
    Channel* channel = nullptr;
  };
  static std::array<Recent, 4> recent{};
  static std::size_t next_recent = 0;
  for (const Recent& entry : recent) {
    if (entry.number == number && entry.channel != nullptr && is_open_with_number(*entry.channel, number)) {
      return *entry.channel;
    }
  }
  Channel* channel = number == kConsoleInputChannel    ? &console_input()
                     : number == kConsoleOutputChannel ? &console_output()
                                                       : find_channel(number);
  if (channel == nullptr) {
    // Closed by a console event's closing, or never opened: a defect.
    statement_found_channel_closed();
    internal_error("a statement on a channel that is not open");
  }
  recent[next_recent++ % recent.size()] = {number, channel};
  return *channel;
}

Channel& connect_channel(int number, std::string_view name, SystemHandle handle) {
  for (Channel& slot : slots) {
    if (slot.open) continue;
    // Busy while it is filled in, so an event's closing leaves it alone.
    std::unique_lock<BusyFlag> guard(slot.busy);
    if (!slot.name.assign(name)) {
      guard.unlock();
      REPORT_SEVERE_CONDITION(Message::no_virtual_memory);
    }
    slot.number = number;
    slot.handle = handle;
    slot.saved_error = 0;
    slot.input.clear();
    slot.input_pos = 0;
    slot.input_ended = false;
    slot.end_error = 0;
    slot.record.clear();
    slot.open = true;
    opened_since_closing.store(true);
    return slot;
  }
  internal_error("more channels than the program ever opens");
}

namespace {

Channel& console_channel(int number, const char* name, StandardStream stream) {
  if (Channel* channel = find_channel(number)) return *channel;
  // On Windows the event's closing runs beside this thread and may have
  // closed the standard handle already.
  statement_found_channel_closed();
  return connect_channel(number, name, platform_standard_handle(stream));
}

}  // namespace

Channel& console_input() { return console_channel(kConsoleInputChannel, "CONIN$", StandardStream::input); }

Channel& console_output() {
  return console_channel(kConsoleOutputChannel, "CONOUT$", StandardStream::output);
}

void forget_channel(Channel& channel) {
  channel.open = false;
  channel.handle = kNoSystemHandle;
}

std::size_t take_channels_for_closing(Channel* (&taken)[kChannelSlots]) {
  if (!opened_since_closing.exchange(false)) return 0;
  std::size_t count = 0;
  for (Channel& slot : slots) {
    if (!slot.busy.try_lock()) continue;
    if (slot.open) {
      taken[count++] = &slot;
    } else {
      slot.busy.unlock();
    }
  }
  // A few channels at most: an insertion sort (std::sort's unrolled form
  // trips the compiler's bounds analysis on so small an array).
  for (std::size_t i = 1; i < count; ++i) {
    for (std::size_t j = i; j > 0 && closes_before(taken[j], taken[j - 1]); --j) {
      std::swap(taken[j], taken[j - 1]);
    }
  }
  return count;
}

}  // namespace velk
