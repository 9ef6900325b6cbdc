// The traceback appended to the report of a severe condition: one row per
// frame of the real call chain, innermost first, at most 20 rows (layout in
// traceback_layout.h).  Frames of the program's own routines (named by the
// program at start-up) show routine, line of the call in progress and
// source file, read from the program's debug information; every other
// frame shows "Unknown" there.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace velk {

// Writes the header row and the frame rows into `out` (at most `capacity`
// bytes, no terminating NUL) and returns the number of bytes written.
// Reads the debug information on its first call, never before, in a helper
// process: needs no memory from the heap, finds a descriptor for the
// reading even when the process has none left, and does not depend on the
// stack the process has.  Writes nothing and returns 0 when the traceback
// cannot be made (no memory, no helper process, a helper that fails).
std::size_t write_traceback(char* out, std::size_t capacity);

// The program's own routines, by their names in the debug information
// (extern "C" names).  `routines` lives for the whole run.  Until they are
// named, every frame shows "Unknown".
void set_program_routines(std::span<const std::string_view> routines);

}  // namespace velk
