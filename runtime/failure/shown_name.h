// A name as a message line shows it: with no byte that a terminal would
// take as a command.
#pragma once

#include <string_view>

#include "runtime/failure/bounded_text.h"

namespace velk {

// Puts `name` into `out` with each control character shown as '?': the
// bytes 0x00 to 0x1F and 0x7F, the C1 controls U+0080 to U+009F written in
// UTF-8 (the two bytes C2 80 to C2 9F give one '?'), and the bytes 0x80 to
// 0x9F that are not part of a valid UTF-8 sequence.  Every other byte stays
// as it is: valid UTF-8, and invalid bytes outside 0x80 to 0x9F.  Needs no
// memory and is safe in a signal handler.
void put_shown_name(BoundedText& out, std::string_view name);

}  // namespace velk
