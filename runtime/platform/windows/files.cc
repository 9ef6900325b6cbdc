// Opening files, their identities, their full paths and cutting them,
// through the wide-character API, so that any name the system allows can be
// opened.
#include <windows.h>

#include <cstdint>
#include <string>

#include "runtime/platform/platform.h"
#include "runtime/platform/windows/handles.h"
#include "runtime/platform/windows/long_names.h"
#include "runtime/platform/windows/wide_text.h"

namespace velk::real {

using windows::as_handle;
using windows::as_system_handle;
using windows::last_error;

SystemHandle platform_open(const char* name, FileAccess access, FileSharing sharing, SystemError& error) {
  const std::wstring wide_name = windows::openable_name(windows::wide_from_utf8(name));
  // Named pipes are not files of the working directory on Windows.
  const DWORD wanted = access == FileAccess::read_only ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // Others may read, rename and delete the file meanwhile, as on POSIX, and
  // write it unless the program is to be its sole writer; a program that
  // holds it without sharing makes the open fail (ERROR_SHARING_VIOLATION).
  // No security attributes: the handle is not inherited by child processes.
  const DWORD shared_for =
      FILE_SHARE_READ | FILE_SHARE_DELETE | (sharing == FileSharing::shared ? FILE_SHARE_WRITE : 0);
  HANDLE handle = ::CreateFileW(wide_name.c_str(), wanted, shared_for, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  // A program that reads the file and lets others only read it (as .NET's
  // File.OpenRead and spreadsheet programs hold a file) refuses writing by
  // a sharing violation; a shared file is one the program only reads, so
  // reading is asked for alone.
  if (handle == INVALID_HANDLE_VALUE && access != FileAccess::read_only && sharing == FileSharing::shared &&
      ::GetLastError() == ERROR_SHARING_VIOLATION) {
    handle = ::CreateFileW(wide_name.c_str(), GENERIC_READ, shared_for, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    error = last_error();
    return kNoSystemHandle;
  }
  // OPEN_ALWAYS leaves ERROR_ALREADY_EXISTS behind when the file existed:
  // that is success, not an error.
  error = 0;
  return as_system_handle(handle);
}

SystemHandle platform_open_existing_for_reading(const char* name, bool& missing, SystemError& error) {
  const std::wstring wide_name = windows::openable_name(windows::wide_from_utf8(name));
  const HANDLE handle =
      ::CreateFileW(wide_name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = last_error();
    missing = error == ERROR_FILE_NOT_FOUND;
    return kNoSystemHandle;
  }
  missing = false;
  error = 0;
  return as_system_handle(handle);
}

namespace {

constexpr DWORD kSharedWithAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ERROR_NO_SUCH_DEVICE ("A device which does not exist was specified."),
// which mingw-w64's headers lack; Wine gives it for a Unix socket.
constexpr DWORD kNoSuchDevice = 433;

bool identity_of(HANDLE handle, FileIdentity& identity) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle, &information)) {
    // A handle without the right to read the attributes (one for writing
    // only, as a shell's redirection may be) is opened anew with that right
    // alone, which keeps nobody out.
    const HANDLE reopened = ::ReOpenFile(handle, FILE_READ_ATTRIBUTES, kSharedWithAll, 0);
    if (reopened == INVALID_HANDLE_VALUE) return false;
    const bool known = ::GetFileInformationByHandle(reopened, &information);
    ::CloseHandle(reopened);
    if (!known) return false;
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  identity.volume = information.dwVolumeSerialNumber;
  identity.file = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  return true;
}

}  // namespace

bool platform_file_identity(SystemHandle handle, FileIdentity& identity) {
  // A process may have received NULL for a standard handle.
  return handle != kNoSystemHandle && handle != 0 && identity_of(as_handle(handle), identity);
}

bool platform_name_identity(const char* name, FileIdentity& identity, SystemError& error) {
  const std::wstring wide_name = windows::openable_name(windows::wide_from_utf8(name));
  // For its attributes alone, which no share mode keeps out, and sharing
  // everything, so that it keeps nobody out meanwhile.
  const HANDLE handle = ::CreateFileW(wide_name.c_str(), FILE_READ_ATTRIBUTES, kSharedWithAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = last_error();
    // Where an open of the name would fail for want of a file to open (a
    // folder is refused as access denied, a loop of links cannot be
    // resolved, and under Wine a Unix socket is no device), the name
    // reaches no file: the name's own open then fails as it fails here.
    switch (error) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_ACCESS_DENIED:
      case ERROR_INVALID_NAME:
      case ERROR_BAD_PATHNAME:
      case ERROR_FILENAME_EXCED_RANGE:
      case ERROR_CANT_RESOLVE_FILENAME:
      case kNoSuchDevice: error = 0; break;
      default: break;
    }
    return false;
  }
  error = 0;
  const bool known = identity_of(handle, identity);
  ::CloseHandle(handle);
  return known;
}

bool platform_access_refused(SystemError error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

OpenFailureKind platform_classify_open_error(SystemError error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return OpenFailureKind::not_found;
    case ERROR_TOO_MANY_OPEN_FILES: return OpenFailureKind::too_many_open;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return OpenFailureKind::access_denied;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case kNoSuchDevice: return OpenFailureKind::no_device;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return OpenFailureKind::exists;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return OpenFailureKind::bad_name;
    default: return OpenFailureKind::other;
  }
}

SystemError platform_truncate(SystemHandle handle) {
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(as_handle(handle), start, nullptr, FILE_BEGIN)) return last_error();
  return ::SetEndOfFile(as_handle(handle)) ? 0 : last_error();
}

std::size_t platform_full_path(std::string_view name, std::size_t too_long, char* out, std::size_t capacity) {
  const std::wstring path = windows::full_path(windows::wide_from_utf8(name));
  if (path.empty() || path.size() >= too_long) return 0;
  return windows::put_utf8_from_wide(path, out, capacity);
}

}  // namespace velk::real
