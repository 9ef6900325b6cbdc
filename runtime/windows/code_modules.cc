// Modules and the program's own file, for the traceback.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdarg>
#include <string_view>

#include "runtime/platform.h"
#include "runtime/windows/wide_text.h"

namespace velk {
namespace {

// Static, since the traceback needs no memory from the heap; it is made
// once, by the thread that ends the process.
wchar_t module_path[32768];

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
  // As UTF-8, which the debug-information reader's open (below) takes.
  static wchar_t wide_path[32768];
  static char path[3 * 32768];
  const DWORD length = ::GetModuleFileNameW(nullptr, wide_path, sizeof wide_path / sizeof wide_path[0]);
  if (length == 0 || length >= sizeof wide_path / sizeof wide_path[0]) return nullptr;
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide_path, static_cast<int>(length), path,
                                         static_cast<int>(sizeof path - 1), nullptr, nullptr);
  if (size <= 0) return nullptr;
  path[size] = '\0';
  return path;
}

}  // namespace velk

// The debug-information reader opens the program's file with open(), whose
// narrow names the C run-time takes in the ANSI code page: in a folder whose
// name that page cannot hold, the file would not be found.  Programs that
// link the reader are linked with --wrap=open, so its opens come here, and
// the name (UTF-8, from platform_program_path) is opened by its wide form.
// Only the thread that ends the process opens, once: the buffer is static.
extern "C" int __wrap_open(const char* name, int flags, ...) {
  static wchar_t wide_name[32768];
  const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide_name,
                                           static_cast<int>(sizeof wide_name / sizeof wide_name[0]));
  if (length <= 0) {
    errno = ENOENT;
    return -1;
  }
  int mode = 0;
  if ((flags & _O_CREAT) != 0) {
    std::va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, int);
    va_end(arguments);
  }
  return ::_wopen(wide_name, flags, mode);
}
