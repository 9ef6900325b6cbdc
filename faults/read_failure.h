// How the free-format reader ends a read that fails: the failure goes to the
// reporter at once, naming the statement's channel, and the channel stays
// open so that the end-of-run closing still closes it.  Every failure of a
// read comes through this one function.
#pragma once

#include "runtime/channels/statement_failure.h"
#include "runtime/failure/condition_code.h"

namespace velk {

// Reports the severe condition `number` for the statement's channel (ending
// the statement first).  Does not return.
[[noreturn]] inline void fail_read(ChannelStatement& statement, Message number) {
  fail_statement(statement, number);
}

}  // namespace velk
