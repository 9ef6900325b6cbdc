#include "runtime/run_end.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "runtime/channel.h"
#include "runtime/console_input_give_back.h"
#include "runtime/failure_observer.h"
#include "runtime/platform.h"
#include "runtime/system_text.h"
#include "runtime/traceback.h"

namespace velk {
namespace {

// Read and claimed by a signal handler in the middle of whatever it
// interrupted: a lock-free atomic.
enum class Claim { nobody, program, console_event };
std::atomic<Claim> claim{Claim::nobody};
static_assert(std::atomic<Claim>::is_always_lock_free);

// The report is composed in static storage, so that a report can be made
// when no memory can be had: the system-text line and the message line,
// and apart from them a traceback of 21 rows.
constexpr std::size_t kSystemTextLineCapacity = 1100;
char report_lines[kSystemTextLineCapacity + kLineCapacity];
char traceback_rows[8192];

// The length of the lines in report_lines that nobody has taken to write
// yet: the program's end takes them right after its claim, or a console
// event that comes in between takes them before it ends the process.
std::atomic<std::size_t> report_lines_untaken{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free);

void write_untaken_report_lines() {
  const std::size_t length = report_lines_untaken.exchange(0);
  if (length > 0) write_to_standard_error(report_lines, length);
}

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
  if (!claim.compare_exchange_strong(nobody,
                                     ender == RunEnder::program ? Claim::program : Claim::console_event)) {
    return false;
  }
  // First of all, as a report or a close may block and an event then ends
  // the process at once.
  give_back_console_input();
  return true;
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
      severe_end(severe(Message::close_error), {number, failed_channel_name});
    }
    channel.busy.unlock();
  }
}

void severe_end(CONDITION_CODE code, std::initializer_list<MessageValue> values, int system_error,
                std::string_view own_text) {
  observe_failure(code, values, system_error, own_text);
  std::size_t n = 0;
  if (system_error != 0) {
    n = format_system_text_line(system_error, report_lines, kSystemTextLineCapacity);
  } else if (!own_text.empty()) {
    n = format_text_line(own_text, report_lines, kSystemTextLineCapacity);
  }
  n += compose_line(code, values, report_lines + n, kLineCapacity);
  report_lines_untaken.store(n);
  claim_run_end_for_program();
  write_untaken_report_lines();
  write_to_standard_error(traceback_rows, write_traceback(traceback_rows, sizeof traceback_rows));
  end_run(code);
}

void console_event_during_program_end(int event) {
  write_untaken_report_lines();
  platform_console_event_during_end(event);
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
