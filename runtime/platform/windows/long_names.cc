// Long names for CreateFileW (long_names.h says why Windows alone needs
// them).
#include "runtime/platform/windows/long_names.h"

#include <windows.h>

#include <string_view>

namespace velk::windows {
namespace {

bool starts_with(std::wstring_view text, std::wstring_view start) {
  return text.substr(0, start.size()) == start;
}

}  // namespace

std::wstring full_path(const std::wstring& name) {
  if (name.empty()) return {};
  // The first call gives the size with the terminator; the working folder
  // may change in between, so the second is checked again.
  const DWORD needed = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring path(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(name.c_str(), needed, path.data(), nullptr);
  if (length == 0 || length >= needed) return {};
  path.resize(length);
  return path;
}

std::wstring openable_name(const std::wstring& name) {
  const std::wstring path = full_path(name);
  if (path.empty()) return name;
  // A device (\\.\) or an already prefixed path is taken as it is.  The
  // full path is normalised (no . or .., no trailing dots or blanks, only
  // backslashes), as a prefixed path has to be, since Windows then takes it
  // literally.
  if (path.size() < MAX_PATH || starts_with(path, L"\\\\?\\") || starts_with(path, L"\\\\.\\")) return path;
  if (starts_with(path, L"\\\\")) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

}  // namespace velk::windows
