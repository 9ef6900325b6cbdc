// The end of a state that cannot happen: a defect of the program.
#pragma once

#include <source_location>

namespace velk {

// Writes "velk: internal error: WHAT at FILE:LINE" on standard error in one
// write, then aborts.  Needs no memory and is safe in a signal handler.
[[noreturn]] void internal_error(const char* what,
                                 std::source_location where = std::source_location::current());

}  // namespace velk
