#include "runtime/run/channel_closing.h"

#include <algorithm>

#include "runtime/channels/channel.h"
#include "runtime/failure/report_condition.h"
#include "runtime/platform/platform.h"
#include "runtime/run/end_claim.h"

namespace velk {
namespace {

// The name of a channel whose close failed, copied out before its lock is
// let go.  Static, so that it needs no memory.
char failed_channel_name[4096];

// The console channels hold the standard streams, which the platform lets
// go in its own way; a file channel's handle is closed.
SystemError let_go(int number, SystemHandle handle) {
  const bool console = number == kConsoleInputChannel || number == kConsoleOutputChannel;
  return console ? platform_let_go_standard_handle(handle) : platform_close(handle);
}

}  // namespace

void CLOSE_ALL_CHANNELS() {
  Channel* taken[kChannelSlots] = {};
  const std::size_t count = take_channels_for_closing(taken);
  for (std::size_t i = 0; i < count; ++i) {
    Channel& channel = *taken[i];
    const SystemHandle handle = channel.handle;
    forget_channel(channel);
    // Records are handed over when complete, so closing has nothing to write.
    if (let_go(channel.number, handle) != 0 && !console_event_ends_run()) {
      const std::size_t length = std::min(channel.name.size(), sizeof failed_channel_name - 1);
      channel.name.copy(failed_channel_name, length);
      failed_channel_name[length] = '\0';
      const int number = channel.number;
      for (std::size_t j = i; j < count; ++j) taken[j]->busy.unlock();
      REPORT_SEVERE_CONDITION(Message::close_error, {.values = {number, failed_channel_name}});
    }
    channel.busy.unlock();
  }
}

}  // namespace velk
