// How the free-format reader ends a read that fails: the failure goes to the
// reporter at once, naming the statement's channel, and the channel stays
// open so that the end-of-run closing still closes it.
#pragma once

#include <cstdlib>

#include "runtime/failure/condition_code.h"
#include "runtime/failure/report_condition.h"

namespace velk {

class ChannelStatement;

// Reports the severe condition `number` for the statement's channel (ending
// the statement first).  Does not return.
[[noreturn]] inline void fail_read(ChannelStatement& statement, Message number) {
  REPORT_CONDITION(severe(number), {.statement = &statement});
  std::abort();  // a severe condition does not return
}

}  // namespace velk
