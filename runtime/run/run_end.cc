#include "runtime/run/run_end.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "runtime/channels/channel.h"
#include "runtime/run/console_events.h"
#include "runtime/channels/console_input_give_back.h"
#include "runtime/failure/failure_observer.h"
#include "runtime/platform/platform.h"
#include "runtime/failure/system_text.h"
#include "runtime/traceback/traceback.h"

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

// The lines in report_lines: [taken, end) are those that nobody has taken
// to write yet.  The program's end takes them a piece at a time, each with
// the console events held off from the take to the end of its write, so
// that a piece taken is written; an event that comes before a take writes
// the rest itself.
std::atomic<std::size_t> report_lines_taken{0};
std::atomic<std::size_t> report_lines_end{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free);

// Set by the severe end before it claims the run's end: an event that finds
// the program's end claimed then writes the failure's lines, not its own.
std::atomic<bool> failure_reported{false};

// Who ends the process: nobody yet, the program (its end_run, right before
// the exit), or the console event of that number, from the start of its
// handling.  The first to take it ends the process; a second event ends it
// at once with the first one's status.
constexpr int kNobodyEnds = -1;
constexpr int kProgramEnds = -2;
std::atomic<int> process_ender{kNobodyEnds};
static_assert(std::atomic<int>::is_always_lock_free);

// A console event waits this long for standard error to take its line.
constexpr unsigned kEventWriteLimitMs = 2000;

// Takes the next piece of the failure's lines; false when none is left.
bool take_report_piece(std::size_t& from, std::size_t& to) {
  from = report_lines_taken.load();
  do {
    to = std::min(report_lines_end.load(), from + kStandardErrorPiece);
    if (from >= to) return false;
  } while (!report_lines_taken.compare_exchange_weak(from, to));
  return true;
}

// The program's write of the failure's lines: standard error is waited for
// with the events let in, each piece is taken and written with them held.
void write_report_lines() {
  const HeldConsoleEvents held;
  for (;;) {
    platform_wait_for_standard_error();
    std::size_t from = 0;
    std::size_t to = 0;
    if (!take_report_piece(from, to)) return;
    write_to_standard_error(report_lines + from, to - from);
  }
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

bool console_event_ends_run() { return process_ender.load() >= 0 || claim.load() == Claim::console_event; }

void claim_run_end_for_program() {
  claim_run_end(RunEnder::program);
  if (console_event_ends_run()) platform_park();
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
  report_lines_taken.store(0);
  report_lines_end.store(n);
  failure_reported.store(true);
  claim_run_end_for_program();
  write_report_lines();
  write_to_standard_error(traceback_rows, write_traceback(traceback_rows, sizeof traceback_rows));
  end_run(code);
}

bool end_run_for_console_event(int event, const char* line, std::size_t length) {
  int ender = kNobodyEnds;
  if (!process_ender.compare_exchange_strong(ender, event)) {
    // The program's exit comes next, with its own status; or a second event
    // came while the first one is handled, which ends the process at once.
    if (ender == kProgramEnds) return true;
    platform_end_for_console_event(ender);
  }
  if (claim_run_end(RunEnder::console_event) || !failure_reported.load()) {
    platform_write_standard_error_within(line, length, kEventWriteLimitMs);
  } else {
    // A failure's report is under way: its lines are out, or the event
    // writes what is left of them; the traceback is cut short.
    const std::size_t from = report_lines_taken.exchange(sizeof report_lines);
    const std::size_t to = report_lines_end.load();
    if (from < to) platform_write_standard_error_within(report_lines + from, to - from, kEventWriteLimitMs);
  }
  CLOSE_ALL_CHANNELS();
  platform_end_for_console_event(event);
}

void end_run(std::uint32_t status) {
  CLOSE_ALL_CHANNELS();
  int ender = kNobodyEnds;
  // A console event that is ending the process (on a thread of its own)
  // ends it with its status.
  if (!process_ender.compare_exchange_strong(ender, kProgramEnds)) platform_park();
  platform_exit(status);
}

}  // namespace velk
