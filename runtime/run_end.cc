#include "runtime/run_end.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "runtime/channel.h"
#include "runtime/failure_observer.h"
#include "runtime/platform.h"
#include "runtime/traceback.h"

namespace velk {
namespace {

// Read and claimed by a signal handler in the middle of whatever it
// interrupted: a lock-free atomic.
enum class Claim { nobody, program, console_event };
std::atomic<Claim> claim{Claim::nobody};
static_assert(std::atomic<Claim>::is_always_lock_free);

// The report is composed in static storage, so that a report can be made
// when no memory can be had: the message line and a traceback of 21 rows.
constexpr std::size_t kReportCapacity = 8192;
char report_buffer[kReportCapacity];

// The name of a channel whose close failed, copied out before its lock is
// let go.  Static, like the report.
char failed_channel_name[4096];

// The console channels hold the standard streams, which the platform lets
// go in its own way; a file channel's handle is closed.
SystemError let_go(int number, SystemHandle handle) {
  const bool console = number == kConsoleInputChannel || number == kConsoleOutputChannel;
  return console ? platform_let_go_standard_handle(handle) : platform_close(handle);
}

}  // namespace

bool claim_run_end(RunEnder ender) {
  Claim nobody = Claim::nobody;
  return claim.compare_exchange_strong(nobody,
                                       ender == RunEnder::program ? Claim::program : Claim::console_event);
}

bool console_event_ends_run() { return claim.load() == Claim::console_event; }

void claim_run_end_for_program() {
  if (!claim_run_end(RunEnder::program) && console_event_ends_run()) platform_park();
}

void busy_flag_contended() {
  if (console_event_ends_run()) platform_park();
  std::abort();
}

void statement_found_channel_closed() {
  if (console_event_ends_run()) platform_park();
}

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
      const CONDITION_CODE code = severe(Message::close_error);
      observe_failure(code, {number, failed_channel_name}, 0);
      severe_end(code, {number, failed_channel_name});
    }
    channel.busy.unlock();
  }
}

void severe_end(CONDITION_CODE code, std::initializer_list<MessageValue> values) {
  std::size_t n = compose_line(code, values, report_buffer, kLineCapacity);
  n += write_traceback(report_buffer + n, kReportCapacity - n);
  write_to_standard_error(report_buffer, n);
  end_run(code);
}

void end_run(std::uint32_t status) {
  CLOSE_ALL_CHANNELS();
  platform_exit(status);
}

void end_run_for_console_event(int event) {
  CLOSE_ALL_CHANNELS();
  platform_end_for_console_event(event);
}

}  // namespace velk
