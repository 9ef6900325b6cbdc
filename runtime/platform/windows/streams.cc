// Standard handles, reading, writing and closing on Windows.
#include <windows.h>

#include <algorithm>

#include "runtime/platform/platform.h"
#include "runtime/platform/windows/console_text.h"
#include "runtime/platform/windows/handles.h"

namespace velk::real {

using windows::as_handle;
using windows::as_system_handle;
using windows::last_error;

namespace {

// ReadFile and WriteFile count in DWORDs; a larger request goes in pieces.
constexpr std::size_t kLargestCall = 1u << 30;

DWORD call_size(std::size_t length) { return static_cast<DWORD>(std::min(length, kLargestCall)); }

// Whether `handle` is a pipe read message by message.
bool reads_messages(HANDLE handle) {
  DWORD state = 0;
  return ::GetFileType(handle) == FILE_TYPE_PIPE &&
         ::GetNamedPipeHandleStateW(handle, &state, nullptr, nullptr, nullptr, nullptr, 0) &&
         (state & PIPE_READMODE_MESSAGE) != 0;
}

}  // namespace

SystemHandle platform_standard_handle(StandardStream stream) {
  const DWORD which = stream == StandardStream::input    ? STD_INPUT_HANDLE
                      : stream == StandardStream::output ? STD_OUTPUT_HANDLE
                                                         : STD_ERROR_HANDLE;
  // A process started without one has none (NULL); ReadFile and WriteFile
  // on it fail with ERROR_INVALID_HANDLE, as on a closed handle.
  return as_system_handle(::GetStdHandle(which));
}

// Handles are not numbers taken lowest first: a file the program opens can
// never become a standard handle, so there is nothing to keep.
SystemError platform_keep_standard_stream(StandardStream) { return 0; }

ReadResult platform_read(SystemHandle handle, char* buffer, std::size_t capacity) {
  ReadResult result;
  for (;;) {
    DWORD count = 0;
    // A console read that control-C cuts short succeeds with no bytes and
    // leaves ERROR_OPERATION_ABORTED behind; a stale code must not look so.
    ::SetLastError(ERROR_SUCCESS);
    if (::ReadFile(as_handle(handle), buffer, call_size(capacity), &count, nullptr)) {
      if (count > 0) {
        result.status = ReadStatus::data;
        result.count = count;
      } else if (::GetLastError() == ERROR_OPERATION_ABORTED) {
        result.status = ReadStatus::failed;
        result.error = ERROR_OPERATION_ABORTED;
        result.interrupted = true;
      } else if (reads_messages(as_handle(handle))) {
        // A message of no bytes: the writer is still there, and such a
        // pipe ends only with ERROR_BROKEN_PIPE.  (A pipe read byte by
        // byte ends so too on Windows, but under Wine a Unix pipe whose
        // writer has gone gives no bytes and no error.)
        continue;
      } else {
        result.status = ReadStatus::end_of_input;  // end of file, or control-Z at the console
      }
      return result;
    }
    const SystemError error = last_error();
    switch (error) {
      case ERROR_MORE_DATA:  // the first part of a longer message: the rest comes with the next read
        if (count == 0) break;
        result.status = ReadStatus::data;
        result.count = count;
        return result;
      case ERROR_BROKEN_PIPE:  // the writing end of a pipe is closed: the end, told as an error
        result.status = ReadStatus::end_of_input;
        result.error = error;
        return result;
      case ERROR_HANDLE_EOF: result.status = ReadStatus::end_of_input; return result;
      default: break;
    }
    result.status = ReadStatus::failed;
    result.error = error;
    result.interrupted = error == ERROR_OPERATION_ABORTED;
    return result;
  }
}

SystemError platform_write_all(SystemHandle handle, const char* bytes, std::size_t length,
                               std::size_t& written) {
  if (windows::writes_to_console(as_handle(handle))) {
    return windows::write_console_all(as_handle(handle), bytes, length, written);
  }
  written = 0;
  while (written < length) {
    DWORD count = 0;
    if (!::WriteFile(as_handle(handle), bytes + written, call_size(length - written), &count, nullptr)) {
      return last_error();
    }
    if (count == 0) {
      return ::GetFileType(as_handle(handle)) == FILE_TYPE_PIPE ? windows::kPipeTookNoBytes
                                                                : windows::kHandleTookNoBytes;
    }
    written += count;
  }
  return 0;
}

void platform_cut_back(SystemHandle handle, std::size_t length) {
  LARGE_INTEGER end{};
  const LARGE_INTEGER here{};
  if (!::SetFilePointerEx(as_handle(handle), here, &end, FILE_CURRENT)) return;
  if (end.QuadPart < static_cast<LONGLONG>(length)) return;
  LARGE_INTEGER record_start{};
  record_start.QuadPart = end.QuadPart - static_cast<LONGLONG>(length);
  if (::SetFilePointerEx(as_handle(handle), record_start, nullptr, FILE_BEGIN)) {
    ::SetEndOfFile(as_handle(handle));
  }
}

std::int64_t platform_seekable_offset(SystemHandle handle) {
  // Only a file on disk has an offset that reads follow: a pipe or a
  // console gives one back all the same, which means nothing.
  if (::GetFileType(as_handle(handle)) != FILE_TYPE_DISK) return -1;
  LARGE_INTEGER offset{};
  const LARGE_INTEGER here{};
  if (!::SetFilePointerEx(as_handle(handle), here, &offset, FILE_CURRENT)) return -1;
  return offset.QuadPart;
}

void platform_seek(SystemHandle handle, std::int64_t offset) {
  LARGE_INTEGER from_start{};
  from_start.QuadPart = offset;
  ::SetFilePointerEx(as_handle(handle), from_start, nullptr, FILE_BEGIN);
}

SystemError platform_close(SystemHandle handle) {
  return ::CloseHandle(as_handle(handle)) ? 0 : last_error();
}

// Not closed: a standard handle may be none at all (NULL, or
// INVALID_HANDLE_VALUE, which CloseHandle takes for the process itself),
// the same handle for input and output (one duplex pipe), or the handle of
// standard error, which a report may still need.  Nothing is buffered, so
// closing has nothing to complete; the end of the process releases them.
SystemError platform_let_go_standard_handle(SystemHandle) { return 0; }

}  // namespace velk::real
