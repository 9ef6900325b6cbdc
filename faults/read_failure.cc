#include "faults/read_failure.h"

#include "runtime/channels/statement_failure.h"

namespace velk {

void fail_read(ChannelStatement& statement, Message number) { fail_statement(statement, number); }

}  // namespace velk
