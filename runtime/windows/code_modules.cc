// Modules and the program's own file, for the traceback.
#include <windows.h>

#include <string_view>

#include "runtime/platform.h"
#include "runtime/windows/wide_text.h"

namespace velk {
namespace {

// Static, since the traceback needs no memory from the heap; it is made
// once, by the thread that ends the process.
wchar_t module_path[32768];
char program_path[32768];

std::wstring_view file_name_of(std::wstring_view path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring_view::npos ? path : path.substr(separator + 1);
}

}  // namespace

bool platform_module_of_address(std::uintptr_t address, CodeModule& module) {
  HMODULE handle = nullptr;
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(address), &handle)) {
    return false;
  }
  module.base = reinterpret_cast<std::uintptr_t>(handle);
  const DWORD length = ::GetModuleFileNameW(handle, module_path, sizeof module_path / sizeof module_path[0]);
  const std::wstring_view name = file_name_of(std::wstring_view(module_path, length));
  module.file_name_length =
      windows::put_utf8_from_wide(name, module.file_name, sizeof module.file_name);
  return true;
}

const char* platform_program_path() {
  // The debug-information reader opens files by narrow name, in the
  // system's ANSI code page.  A path that does not fit is not offered; the
  // routines then stay unknown.
  const DWORD length = ::GetModuleFileNameA(nullptr, program_path, sizeof program_path);
  if (length == 0 || length >= sizeof program_path) return nullptr;
  return program_path;
}

}  // namespace velk
