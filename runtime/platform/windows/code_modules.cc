// Modules and the program's own file, for the traceback.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "runtime/platform/platform.h"
#include "runtime/platform/windows/wide_text.h"

namespace velk {
namespace {

// Static, since the traceback needs no memory from the heap; it is made
// once, by the thread that ends the process.
wchar_t module_path[32768];

std::wstring_view file_name_of(std::wstring_view path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring_view::npos ? path : path.substr(separator + 1);
}

// The program's image: the one that holds the run-time, which is linked
// into the program.  (The process's own image, GetModuleHandle(nullptr), is
// the same but for a program loaded as a module by another.)
HMODULE program_module() {
  static const char held_here = 0;
  HMODULE handle = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&held_here), &handle);
  return handle;
}

// The program's file by its full wide name; nullptr when it cannot be had.
const wchar_t* program_wide_path() {
  static wchar_t path[32768];
  const HMODULE program = program_module();
  if (program == nullptr) return nullptr;
  const DWORD length = ::GetModuleFileNameW(program, path, sizeof path / sizeof path[0]);
  return length == 0 || length >= sizeof path / sizeof path[0] ? nullptr : path;
}

// The PE headers of a 64-bit image that starts with `header` (`length`
// bytes of it), into `nt`; false when they are not there.
bool read_image_headers(const unsigned char* header, std::size_t length, IMAGE_NT_HEADERS64& nt) {
  IMAGE_DOS_HEADER dos;
  if (length < sizeof dos) return false;
  std::memcpy(&dos, header, sizeof dos);
  if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) return false;
  const auto offset = static_cast<std::size_t>(dos.e_lfanew);
  if (offset > length || length - offset < sizeof nt) return false;
  std::memcpy(&nt, header + offset, sizeof nt);
  return nt.Signature == IMAGE_NT_SIGNATURE && nt.OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
}

// How many bytes the loaded image at `base` spans, from its headers, which
// are mapped whole (the first page at least).
std::uintptr_t image_size(std::uintptr_t base) {
  IMAGE_NT_HEADERS64 nt;
  if (base == 0 || !read_image_headers(reinterpret_cast<const unsigned char*>(base), 4096, nt)) return 0;
  return nt.OptionalHeader.SizeOfImage;
}

// The preferred base of the program, from the header of its file: the
// header of the loaded image cannot be trusted for it, since a loader that
// moves the image may write the new base there.  0 when it cannot be read.
std::uintptr_t preferred_base() {
  const wchar_t* path = program_wide_path();
  if (path == nullptr) return 0;
  const HANDLE file =
      ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  unsigned char header[4096];
  DWORD length = 0;
  const BOOL read = ::ReadFile(file, header, sizeof header, &length, nullptr);
  ::CloseHandle(file);
  IMAGE_NT_HEADERS64 nt;
  if (!read || !read_image_headers(header, length, nt)) return 0;
  return static_cast<std::uintptr_t>(nt.OptionalHeader.ImageBase);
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
  module.file_name_length = windows::put_utf8_from_wide(name, module.file_name, sizeof module.file_name);
  return true;
}

const char* platform_program_path() {
  // As UTF-8, which the debug-information reader's open (below) takes.
  static char path[3 * 32768];
  const wchar_t* wide_path = program_wide_path();
  if (wide_path == nullptr) return nullptr;
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, wide_path, -1, path, static_cast<int>(sizeof path), nullptr, nullptr);
  return size > 0 ? path : nullptr;
}

std::uintptr_t platform_link_time_address(std::uintptr_t address) {
  static const std::uintptr_t loaded = reinterpret_cast<std::uintptr_t>(program_module());
  static const std::uintptr_t size = image_size(loaded);
  static const std::uintptr_t preferred = preferred_base();
  if (preferred == 0 || address < loaded || address - loaded >= size) return 0;
  const std::uintptr_t link_time = address - loaded + preferred;
  if (!VELK_READER_ADDS_LOAD_BIAS) return link_time;
  // The reader takes the process image's load bias off again itself (for
  // velk.exe, the program's own image, the address goes as it is).
  static const std::uintptr_t process_image = reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
  return link_time + (process_image - preferred);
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
