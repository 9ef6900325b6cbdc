/*
 * Routes a condition by its severity: a severe one goes to a replaceable end that must not return,
 * any other is written as one line and control returns.
 */
#include "runtime/failure/report_condition.h"

#include <atomic>

#include "runtime/failure/internal_error.h"
#include "runtime/failure/report_lines.h"
#include "runtime/failure/severe_end.h"
#include "runtime/platform/platform.h"

namespace velk {
namespace {

// Read by a severe condition that a console event's handler may meet on
// its path: a lock-free atomic.
std::atomic<SevereEnd> severe_end{write_lines_and_exit};
static_assert(std::atomic<SevereEnd>::is_always_lock_free);

}  // namespace

// Returns the end installed until now, so that a caller can put it back.
SevereEnd set_severe_end(SevereEnd end) { return severe_end.exchange(end); }

void write_lines_and_exit(CONDITION_CODE code, const ConditionDetails& details) {
  // Composing comes first: the write takes only what this has published.
  compose_report_lines(code, details.values, details.system_error, details.own_text);
  write_report_lines();
  platform_exit(code);
}

void REPORT_SEVERE_CONDITION(Message number, const ConditionDetails& details) {
  // For number 41 the end receives code 0xC0000029.
  severe_end.load()(severe(number), details);
  internal_error("the severe end returned");
}

void REPORT_CONDITION(CONDITION_CODE code, const ConditionDetails& details) {
  if (severity_of(code) == Severity::severe) {
    REPORT_SEVERE_CONDITION(static_cast<Message>(message_number_of(code)), details);
  }
  // On the stack, so a console event's line leaves a severe report's static lines intact.
  char line[kLineCapacity];
  write_to_standard_error(line, compose_line(code, details.values, line, sizeof line));
}

}  // namespace velk
