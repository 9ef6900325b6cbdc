#include "runtime/failure/report_lines.h"

#include <algorithm>
#include <atomic>

#include "runtime/failure/system_text.h"
#include "runtime/platform/held_console_events.h"
#include "runtime/platform/platform.h"

namespace velk {
namespace {

// The system-text line and the message line, one after the other.
constexpr std::size_t kSystemTextLineCapacity = 1100;
char report_lines[kSystemTextLineCapacity + kLineCapacity];

// The lines in report_lines: [taken, end) are those that nobody has taken
// to write yet.  Taken by the program and by a signal handler in the middle
// of whatever it interrupted: lock-free atomics.
std::atomic<std::size_t> report_lines_taken{0};
std::atomic<std::size_t> report_lines_end{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free);

// Set once the lines are composed, before the run's end is claimed.
std::atomic<bool> failure_reported{false};

// Takes the next piece of the lines; false when none is left.
bool take_report_piece(std::size_t& from, std::size_t& to) {
  from = report_lines_taken.load();
  do {
    to = std::min(report_lines_end.load(), from + kStandardErrorPiece);
    if (from >= to) return false;
  } while (!report_lines_taken.compare_exchange_weak(from, to));
  return true;
}

}  // namespace

void compose_report_lines(CONDITION_CODE code, std::initializer_list<MessageValue> values, int system_error,
                          std::string_view own_text) {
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
}

bool report_under_way() { return failure_reported.load(); }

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

void write_rest_of_report_lines(unsigned time_limit_ms) {
  const std::size_t from = report_lines_taken.exchange(sizeof report_lines);
  const std::size_t to = report_lines_end.load();
  if (from < to) platform_write_standard_error_within(report_lines + from, to - from, time_limit_ms);
}

}  // namespace velk
