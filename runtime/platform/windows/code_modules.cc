// Modules and the program's own file, for the traceback.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/platform/platform.h"
#include "runtime/platform/windows/wide_text.h"

namespace velk::real {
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

// ---- The program's file, known to be the loaded image's ----

// A build's identity: the start of its CodeView record ("RSDS", a GUID and
// an age), which the linker makes from a digest of the image (--build-id).
// Two builds of one commit share their headers, ImageBase included, and a
// loader that moves the image writes its new base into the loaded header,
// so the headers prove nothing; the record is in the image's data, which
// the loader leaves as it is.
constexpr std::size_t kBuildIdLength = 24;
struct BuildId {
  unsigned char bytes[kBuildIdLength] = {};
};

bool is_codeview(const unsigned char* record) { return std::memcmp(record, "RSDS", 4) == 0; }

// The build-id of the loaded image at `base`, from its debug directory.
bool loaded_build_id(std::uintptr_t base, BuildId& id) {
  IMAGE_NT_HEADERS64 nt;
  if (base == 0 || !read_image_headers(reinterpret_cast<const unsigned char*>(base), 4096, nt)) return false;
  const std::uintptr_t size = nt.OptionalHeader.SizeOfImage;
  const IMAGE_DATA_DIRECTORY directory = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
  if (directory.VirtualAddress == 0 || directory.VirtualAddress > size ||
      size - directory.VirtualAddress < directory.Size) {
    return false;
  }
  for (std::size_t at = 0; directory.Size - at >= sizeof(IMAGE_DEBUG_DIRECTORY);
       at += sizeof(IMAGE_DEBUG_DIRECTORY)) {
    IMAGE_DEBUG_DIRECTORY entry;
    std::memcpy(&entry, reinterpret_cast<const void*>(base + directory.VirtualAddress + at), sizeof entry);
    if (entry.Type != IMAGE_DEBUG_TYPE_CODEVIEW || entry.SizeOfData < kBuildIdLength ||
        entry.AddressOfRawData == 0 || entry.AddressOfRawData > size - kBuildIdLength) {
      continue;
    }
    std::memcpy(id.bytes, reinterpret_cast<const void*>(base + entry.AddressOfRawData), kBuildIdLength);
    if (is_codeview(id.bytes)) return true;
  }
  return false;
}

// Reads exactly `length` bytes of `file` at `offset`.
bool read_at(HANDLE file, std::uint64_t offset, void* bytes, DWORD length) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD count = 0;
  return ::ReadFile(file, bytes, length, &count, &at) && count == length;
}

// The file offset of the image address `rva`, from the section headers in
// `header` (the first `length` bytes of the file); false when no section
// of the file holds it.
bool file_offset_of(const unsigned char* header, std::size_t length, const IMAGE_NT_HEADERS64& nt,
                    std::uint32_t rva, std::uint64_t& offset) {
  IMAGE_DOS_HEADER dos;
  std::memcpy(&dos, header, sizeof dos);
  std::size_t at = static_cast<std::size_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                   nt.FileHeader.SizeOfOptionalHeader;
  for (unsigned i = 0;
       i < nt.FileHeader.NumberOfSections && at <= length && length - at >= sizeof(IMAGE_SECTION_HEADER);
       ++i, at += sizeof(IMAGE_SECTION_HEADER)) {
    IMAGE_SECTION_HEADER section;
    std::memcpy(&section, header + at, sizeof section);
    if (rva >= section.VirtualAddress && rva - section.VirtualAddress < section.SizeOfRawData) {
      offset = std::uint64_t{section.PointerToRawData} + (rva - section.VirtualAddress);
      return true;
    }
  }
  return false;
}

// Whether the PE file `file` carries the build-id `wanted`; its preferred
// base into `preferred` when it does.
bool file_has_build_id(HANDLE file, const BuildId& wanted, std::uintptr_t& preferred) {
  unsigned char header[4096];
  DWORD length = 0;
  OVERLAPPED start{};
  if (!::ReadFile(file, header, sizeof header, &length, &start)) return false;
  IMAGE_NT_HEADERS64 nt;
  if (!read_image_headers(header, length, nt)) return false;
  const IMAGE_DATA_DIRECTORY directory = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
  std::uint64_t offset = 0;
  if (directory.VirtualAddress == 0 ||
      !file_offset_of(header, length, nt, directory.VirtualAddress, offset)) {
    return false;
  }
  for (std::size_t at = 0; directory.Size - at >= sizeof(IMAGE_DEBUG_DIRECTORY);
       at += sizeof(IMAGE_DEBUG_DIRECTORY)) {
    IMAGE_DEBUG_DIRECTORY entry;
    BuildId id;
    if (!read_at(file, offset + at, &entry, sizeof entry)) return false;
    if (entry.Type != IMAGE_DEBUG_TYPE_CODEVIEW || entry.SizeOfData < kBuildIdLength ||
        !read_at(file, entry.PointerToRawData, id.bytes, kBuildIdLength) || !is_codeview(id.bytes)) {
      continue;
    }
    if (std::memcmp(id.bytes, wanted.bytes, kBuildIdLength) != 0) return false;
    preferred = static_cast<std::uintptr_t>(nt.OptionalHeader.ImageBase);
    return true;
  }
  return false;
}

// The file at the program's path, held open from the first look on, when
// it is the file of the loaded image: the running program's file may have
// been renamed and another put at its path (the way a running program is
// replaced on Windows).  Its preferred base, from the file's header: a
// loader that moves the image may write the new base into the loaded one.
// No handle, and no base, when the file is another build's, has no
// build-id, or cannot be read: the reader then knows no routine.
struct ProgramFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::uintptr_t preferred_base = 0;
};

ProgramFile open_program_file() {
  ProgramFile program;
  const wchar_t* path = program_wide_path();
  BuildId loaded;
  if (path == nullptr || !loaded_build_id(reinterpret_cast<std::uintptr_t>(program_module()), loaded)) {
    return program;
  }
  const HANDLE file =
      ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return program;
  if (!file_has_build_id(file, loaded, program.preferred_base)) {
    ::CloseHandle(file);
    return program;
  }
  program.handle = file;
  return program;
}

const ProgramFile& program_file() {
  static const ProgramFile file = open_program_file();
  return file;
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
  static const std::uintptr_t preferred = program_file().preferred_base;
  if (preferred == 0 || address < loaded || address - loaded >= size) return 0;
  const std::uintptr_t link_time = address - loaded + preferred;
  if (!VELK_READER_ADDS_LOAD_BIAS) return link_time;
  // The reader takes the process image's load bias off again itself (for
  // velk.exe, the program's own image, the address goes as it is).
  static const std::uintptr_t process_image = reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
  return link_time + (process_image - preferred);
}

}  // namespace velk::real

// The debug-information reader opens the program's file with open(), whose
// narrow names the C run-time takes in the ANSI code page: in a folder whose
// name that page cannot hold, the file would not be found.  Programs that
// link the reader link its copy that calls this in place of open()
// (cmake/windows/libbacktrace.cmake).  The
// program's path (UTF-8, from platform_program_path) opens the file found
// to be the loaded image's (program_file), never what stands at the path
// by now; it fails with ENOENT when there is none, which the reader takes
// as a program without debug information.  Any other name is opened by its
// wide form.  Only the thread that ends the process opens, once: the
// buffer is static.
extern "C" int velk_reader_open(const char* name, int flags, ...) {
  const char* program_path = velk::platform_program_path();
  if (program_path != nullptr && std::strcmp(name, program_path) == 0) {
    const HANDLE file = velk::real::program_file().handle;
    HANDLE copy = nullptr;
    if (file == INVALID_HANDLE_VALUE || !::DuplicateHandle(::GetCurrentProcess(), file, ::GetCurrentProcess(),
                                                           &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      errno = ENOENT;
      return -1;
    }
    // The reader only reads; the descriptor owns the copy from here on.
    const int descriptor = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(copy), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) ::CloseHandle(copy);
    return descriptor;
  }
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
