// Conversions between the program's UTF-8 texts and the UTF-16 texts of the
// Windows wide-character API.  Windows only: the POSIX calls take the
// UTF-8 texts as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velk::windows {

// `text` as UTF-16, for a wide-character call.  Bytes that are not UTF-8
// become U+FFFD.
std::wstring wide_from_utf8(std::string_view text);

// Puts `text` as UTF-8 into `out` (at most `capacity` bytes), cut after the
// last whole character that fits, and returns the length.  For texts of at
// most kMaxBoundedWide UTF-16 units (longer ones are cut there first);
// needs no memory from the heap.
inline constexpr std::size_t kMaxBoundedWide = 1024;
std::size_t put_utf8_from_wide(std::wstring_view text, char* out, std::size_t capacity);

}  // namespace velk::windows
