// UTF-8 to UTF-16 and back (wide_text.h says why Windows alone needs it).
#include "runtime/platform/windows/wide_text.h"

#include <windows.h>

#include <cstring>

namespace velk::windows {
namespace {

int as_int(std::size_t length) { return static_cast<int>(length); }

// Where a UTF-8 text may be cut: not before a continuation byte.
std::size_t whole_characters(const char* text, std::size_t length) {
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u) --length;
  return length;
}

}  // namespace

std::wstring wide_from_utf8(std::string_view text) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), as_int(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), as_int(text.size()), wide.data(), length);
  }
  return wide;
}

std::size_t put_utf8_from_wide(std::wstring_view text, char* out, std::size_t capacity) {
  text = text.substr(0, kMaxBoundedWide);
  // A UTF-16 unit never takes more than three UTF-8 bytes (a pair takes four).
  char utf8[kMaxBoundedWide * 3 + 1];
  const int converted = text.empty() ? 0
                                     : ::WideCharToMultiByte(CP_UTF8, 0, text.data(), as_int(text.size()),
                                                             utf8, as_int(sizeof utf8 - 1), nullptr, nullptr);
  std::size_t length = converted > 0 ? static_cast<std::size_t>(converted) : 0;
  if (length > capacity) length = whole_characters(utf8, capacity);
  std::memcpy(out, utf8, length);
  return length;
}

}  // namespace velk::windows
