// The system's own texts for error codes, as FormatMessage words them.
#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "runtime/platform/platform.h"
#include "runtime/platform/windows/handles.h"
#include "runtime/platform/windows/wide_text.h"

namespace velk::real {

namespace {

std::string_view put(std::string_view text, char* buffer, std::size_t capacity) {
  const std::size_t size = std::min(text.size(), capacity);
  std::memcpy(buffer, text.data(), size);
  return {buffer, size};
}

}  // namespace

std::string_view platform_system_text(SystemError error, char* buffer, std::size_t capacity) {
  // The program's own codes (handles.h), which the system has no text for.
  if (error == windows::kPipeTookNoBytes) {
    return put("the pipe took no bytes (it is in no-wait mode and full)", buffer, capacity);
  }
  if (error == windows::kHandleTookNoBytes) return put("the handle took no bytes", buffer, capacity);
  wchar_t text[windows::kMaxBoundedWide];
  // The user's language, the system's own line end ("Access is denied.\r\n");
  // no inserts, since no arguments can be given for them.
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(error), 0, text,
                                        static_cast<DWORD>(sizeof text / sizeof text[0]), nullptr);
  if (length > 0) {
    return {buffer, windows::put_utf8_from_wide(std::wstring_view(text, length), buffer, capacity)};
  }
  // No text for this code (or none could be had): the number instead.
  constexpr std::string_view kUnknown = "Unknown error ";
  char number[32];
  std::memcpy(number, kUnknown.data(), kUnknown.size());
  const auto end = std::to_chars(number + kUnknown.size(), number + sizeof number,
                                 static_cast<unsigned long>(static_cast<DWORD>(error)));
  return put({number, static_cast<std::size_t>(end.ptr - number)}, buffer, capacity);
}

}  // namespace velk::real
