// What the tests, fuzz harnesses and benchmarks do to the product that the
// product itself never does.  In the tests' own library: the shipped
// program carries none of it.
#pragma once

#include <initializer_list>
#include <string>

#include "runtime/failure/condition_code.h"
#include "runtime/failure/message_line.h"

namespace velk {

// Forgets every channel (closing the handles that are not the standard
// streams') and clears the once-flag, so each test starts with an empty
// table.  No statement may be in progress.
void reset_channels_for_testing();

// The message line for `code` as a string.
std::string compose_message_line(CONDITION_CODE code, std::initializer_list<MessageValue> values);

}  // namespace velk
