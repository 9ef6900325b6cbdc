#include "runtime/channels/statement_failure.h"

#include <algorithm>

#include "runtime/channels/channel.h"

namespace velk {
namespace {

// Room for a channel's name while its failure is reported: copied out under
// the channel's lock, because the channel may be closed once the lock is
// let go.  Static, so that a report can be made when no memory can be had.
char failing_channel_name[4096];

}  // namespace

StatementFailure take_statement_failure(ChannelStatement& statement, Disposal disposal) {
  // Everything taken from the channel is taken while the statement still
  // holds it: once it lets go, a console event may close it.
  Channel& channel = statement.channel();
  const StatementFailure failure{channel.number, failing_channel_name, channel.saved_error};
  channel.saved_error = 0;
  if (disposal == Disposal::discard) forget_channel(channel);
  const std::size_t name_length = std::min(channel.name.size(), sizeof failing_channel_name - 1);
  channel.name.copy(failing_channel_name, name_length);
  failing_channel_name[name_length] = '\0';
  statement.end();
  return failure;
}

}  // namespace velk
