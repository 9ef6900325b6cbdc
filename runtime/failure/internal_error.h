// The end of a state that cannot happen: a defect of the program.
#pragma once

namespace velk {

// Writes "velk: internal error: WHAT at FILE:LINE" on standard error in one
// write, then aborts.  FILE and LINE are the caller's.  Needs no memory and
// is safe in a signal handler.
[[noreturn]] void internal_error(const char* what, const char* file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE());

}  // namespace velk
