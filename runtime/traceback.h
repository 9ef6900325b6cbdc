// The traceback appended to the report of a severe condition: one row per
// frame of the real call chain, innermost first, at most 20 rows.
#pragma once

#include <cstddef>

namespace velk {

// Writes the header row and the frame rows into `out` (at most `capacity`
// bytes, no terminating NUL) and returns the number of bytes written.
// Writes nothing and returns 0 when no traceback can be made.
std::size_t write_traceback(char* out, std::size_t capacity);

}  // namespace velk
