// Writing the program's text to a console.  A console takes WriteFile's
// bytes in its output code page (an OEM page unless the user chose
// another), so UTF-8 would show as other characters; the text goes to it as
// UTF-16 instead.  Files and pipes keep the bytes as they are.  Windows
// only: a POSIX terminal takes the bytes as they are.
#pragma once

#include <windows.h>

#include <cstddef>

#include "runtime/platform/platform.h"

namespace velk::windows {

// True when `handle` is a console's (input or screen buffer).
bool is_console(HANDLE handle);

// True when a write to `handle` goes to a console.  Only a standard handle
// can be one here (the program's files have names of their own), and the
// answer for each is kept: asking the system costs a call on every write
// (under Wine a round trip to its server, many times the write itself).
bool writes_to_console(HANDLE handle);

// Writes the UTF-8 `bytes` to the console as UTF-16, as platform_write_all
// writes them: 0, or the system's error with the bytes whose characters
// went out before it in `written`.  Bytes that are not UTF-8 show as
// U+FFFD.  Needs no memory from the heap.
SystemError write_console_all(HANDLE handle, const char* bytes, std::size_t length, std::size_t& written);

}  // namespace velk::windows
