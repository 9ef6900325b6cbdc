#include "tests/support/testing_hooks.h"

#include <cstdlib>

#include "faults/fault_table.h"
#include "runtime/channels/channel.h"
#include "runtime/platform/platform.h"

namespace velk {

void reset_channels_for_testing() {
  // The end-of-run closing's take: every open channel, each with its flag
  // held (none is busy, as no statement is in progress).  The take runs
  // only when a channel was opened since the last one: a channel connected
  // here on no handle makes sure it does, and is taken with the rest.
  connect_channel(0, "", kNoSystemHandle);
  Channel* taken[kChannelSlots] = {};
  const std::size_t count = take_channels_for_closing(taken);
  for (std::size_t i = 0; i < count; ++i) {
    Channel& channel = *taken[i];
    const SystemHandle handle = channel.handle;
    const bool standard = handle == platform_standard_handle(StandardStream::input) ||
                          handle == platform_standard_handle(StandardStream::output) ||
                          handle == platform_standard_handle(StandardStream::error);
    if (!standard && handle != kNoSystemHandle) platform_close(handle);
    forget_channel(channel);
    channel.busy.unlock();
  }
}

std::string compose_message_line(CONDITION_CODE code, std::initializer_list<MessageValue> values) {
  char line[kLineCapacity];
  return std::string(line, compose_line(code, values, line, sizeof line));
}

void FaultTable::release_for_testing() {
  std::free(records_);
  records_ = nullptr;
  extent_ = 0;
  allocated_ = false;
}

}  // namespace velk
