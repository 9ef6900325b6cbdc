#include "runtime/failure/report_condition.h"

#include <algorithm>

#include "runtime/channels/channel.h"
#include "runtime/failure/failure_observer.h"
#include "runtime/failure/report_lines.h"
#include "runtime/run/end_claim.h"
#include "runtime/run/run_end.h"
#include "runtime/traceback/traceback.h"

namespace velk {
namespace {

// Room for a channel's name while its failure is reported: copied out under
// the channel's lock, because the channel may be closed once the lock is
// let go.  And a traceback of 21 rows.  Static, so that a report can be
// made when no memory can be had.
char failing_channel_name[4096];
char traceback_rows[8192];

// What a failing statement gives its report.
struct ChannelFailure {
  int number = 0;
  int saved_error = 0;
};

// The channel's part: writes down the channel's number, name and saved
// error (and clears it), disposes of the channel and ends the statement.
// Everything taken from the channel is taken while the statement still
// holds it: once it lets go, a console event may close it.
ChannelFailure REPORT_CHANNEL_FAILURE(ChannelStatement& statement, Disposal disposal) {
  Channel& channel = statement.channel();
  const ChannelFailure failure{channel.number, channel.saved_error};
  channel.saved_error = 0;
  if (disposal == Disposal::discard) forget_channel(channel);
  const std::size_t name_length = std::min(channel.name.size(), sizeof failing_channel_name - 1);
  channel.name.copy(failing_channel_name, name_length);
  failing_channel_name[name_length] = '\0';
  statement.end();
  return failure;
}

// The severe end: shows the failure to the failure observer (the tests'
// seam), composes the report's lines, claims the end for the program,
// writes the lines, then makes the traceback and writes it after them, then
// end_run with the whole code (of which the platform may keep only the low
// bits).  The lines are composed before the claim and go out right after
// it: the traceback takes a while to make, and a console event that comes
// meanwhile cuts only the traceback short.
[[noreturn]] void severe_end(CONDITION_CODE code, std::initializer_list<MessageValue> values,
                             int system_error, std::string_view own_text) {
  observe_failure(code, values, system_error, own_text);
  compose_report_lines(code, values, system_error, own_text);
  claim_run_end_for_program();
  write_report_lines();
  write_to_standard_error(traceback_rows, write_traceback(traceback_rows, sizeof traceback_rows));
  end_run(code);
}

}  // namespace

void REPORT_CONDITION(CONDITION_CODE code, const ConditionDetails& details) {
  if (severity_of(code) != Severity::severe) {
    char line[kLineCapacity];
    write_to_standard_error(line, compose_line(code, details.values, line, sizeof line));
    return;
  }
  if (details.statement != nullptr) {
    const ChannelFailure failure = REPORT_CHANNEL_FAILURE(*details.statement, details.disposal);
    severe_end(code, {failure.number, failing_channel_name}, failure.saved_error, {});
  }
  severe_end(code, details.values, details.system_error, details.own_text);
}

}  // namespace velk
