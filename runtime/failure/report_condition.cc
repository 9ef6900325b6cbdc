#include "runtime/failure/report_condition.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/channels/channel.h"
#include "runtime/run/run_end.h"

namespace velk {
namespace {

// Room for a channel's name while its failure is reported: copied out under
// the channel's lock, because the channel may be closed once the lock is
// let go.  Static, so that it needs no memory.
char failing_channel_name[4096];

}  // namespace

void REPORT_CONDITION(CONDITION_CODE code, std::initializer_list<MessageValue> values) {
  if (severity_of(code) == Severity::severe) {
    severe_end(code, values);
  }
  char line[kLineCapacity];
  write_to_standard_error(line, compose_line(code, values, line, sizeof line));
}

void report_severe(Message number, std::initializer_list<MessageValue> values) {
  REPORT_CONDITION(severe(number), values);
  std::abort();  // a severe condition never returns
}

void REPORT_CHANNEL_FAILURE(CONDITION_CODE code, ChannelStatement& statement, Disposal disposal) {
  // Everything taken from the channel is taken while the statement still
  // holds it: once it lets go, a console event may close it.
  Channel& channel = statement.channel();
  const int saved_error = channel.saved_error;
  channel.saved_error = 0;
  if (disposal == Disposal::discard) forget_channel(channel);
  const int number = channel.number;
  const std::size_t name_length = std::min(channel.name.size(), sizeof failing_channel_name - 1);
  channel.name.copy(failing_channel_name, name_length);
  failing_channel_name[name_length] = '\0';
  statement.end();
  report_with_system_text(code, saved_error, {number, failing_channel_name});
}

void report_with_system_text(CONDITION_CODE code, int system_error,
                             std::initializer_list<MessageValue> values) {
  severe_end(code, values, system_error);
}

void report_with_own_text(CONDITION_CODE code, std::string_view text,
                          std::initializer_list<MessageValue> values) {
  severe_end(code, values, 0, text);
}

}  // namespace velk
