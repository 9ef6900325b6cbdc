// The operating system's own text for an error code, as the line that the
// reporter writes before a catalogue message.
#pragma once

#include <cstddef>
#include <string_view>

namespace velk {

// The most of the system's text that a system-text line carries.
inline constexpr std::size_t kMaxSystemTextLength = 1023;

// Writes "<tag>: <system text>" for `error` to `out` (at most `capacity`
// bytes; the system text is cut at kMaxSystemTextLength characters), ended
// with the line end the system gives its text, or "\r\n" when it gives
// none, and returns the length.
std::size_t format_system_text_line(int error, char* out, std::size_t capacity);

// The same line for a text of the run-time's own in place of the system's.
std::size_t format_text_line(std::string_view text, char* out, std::size_t capacity);

}  // namespace velk
