// How a failing statement on a channel is reported: the channel's part
// (its number, its name, its saved error, what is left of it) is taken
// while the statement still holds the channel, then the statement ends and
// the severe condition goes to the reporter.
#pragma once

#include "runtime/failure/condition_code.h"

namespace velk {

class ChannelStatement;

// What a failing statement leaves of its channel.
enum class Disposal {
  keep_open,  // a failed read or write: the end-of-run closing closes it
  discard,    // a failed open: the channel is forgotten, its file not closed
};

// Reports the severe condition `number` for the statement's channel: takes
// the channel's number, name and saved error (and clears it), disposes of
// the channel as `disposal` says, ends the statement and reports.  Does
// not return.
[[noreturn]] void fail_statement(ChannelStatement& statement, Message number,
                                 Disposal disposal = Disposal::keep_open);

}  // namespace velk
