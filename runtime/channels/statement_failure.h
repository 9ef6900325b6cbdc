// How a failing statement on a channel is reported: the channel's part
// (its number, its name, its saved error, what is left of it) is taken
// while the statement still holds the channel, then the statement ends and
// the severe condition goes to the reporter.
#pragma once

#include "runtime/failure/condition_code.h"
#include "runtime/failure/report_condition.h"

namespace velk {

class ChannelStatement;

// What a failing statement leaves of its channel.
enum class Disposal {
  keep_open,  // a failed read or write: the end-of-run closing closes it
  discard,    // a failed open: the channel is forgotten, its file not closed
};

// The channel's part of a failing statement's report.
struct StatementFailure {
  int number = 0;
  const char* name = "";  // static: it outlives the channel
  int saved_error = 0;
};

// Takes the channel's number, name and saved error (and clears it),
// disposes of the channel as `disposal` says and ends the statement.
StatementFailure take_statement_failure(ChannelStatement& statement, Disposal disposal);

// Reports the severe condition `number` for the statement's channel.  Does
// not return.  Always inlined into the failing statement, so that the
// report's call chain is that of any other severe condition.
[[noreturn, gnu::always_inline]] inline void fail_statement(ChannelStatement& statement, Message number,
                                                            Disposal disposal = Disposal::keep_open) {
  const StatementFailure failure = take_statement_failure(statement, disposal);
  REPORT_SEVERE_CONDITION(number,
                          {.values = {failure.number, failure.name}, .system_error = failure.saved_error});
}

}  // namespace velk
