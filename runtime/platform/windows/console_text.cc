// Text to a console as UTF-16 (console_text.h says why Windows alone needs
// it).
#include "runtime/platform/windows/console_text.h"

#include <atomic>
#include <iterator>

#include "runtime/platform/windows/handles.h"

namespace velk::windows {
namespace {

// The text goes in pieces of at most this many bytes, each converted on the
// stack.  A UTF-8 byte never makes more than one UTF-16 unit (four bytes
// make a pair), so a piece fits in as many units.
constexpr std::size_t kPieceBytes = 2048;

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u; }

// The length of the next piece: all that is left if it fits, else cut
// before the character that the piece's end would split.  A UTF-8
// character has at most three continuation bytes; a longer run of them is
// not UTF-8 and is cut anywhere.
std::size_t piece_length(const char* bytes, std::size_t length) {
  if (length <= kPieceBytes) return length;
  std::size_t end = kPieceBytes;
  while (end > kPieceBytes - 3 && is_continuation(bytes[end])) --end;
  return is_continuation(bytes[end]) ? kPieceBytes : end;
}

}  // namespace

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

bool writes_to_console(HANDLE handle) {
  // Per standard stream, the handle last asked about and the answer.  The
  // answer is stored before the handle, so a thread that finds the handle
  // finds its answer; two threads that ask at once store the same.
  static constexpr DWORD kStreams[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE, STD_INPUT_HANDLE};
  static std::atomic<HANDLE> asked[std::size(kStreams)] = {};
  static std::atomic<bool> console[std::size(kStreams)] = {};
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  for (std::size_t i = 0; i < std::size(kStreams); ++i) {
    if (handle != ::GetStdHandle(kStreams[i])) continue;
    if (asked[i].load(std::memory_order_acquire) != handle) {
      console[i].store(is_console(handle), std::memory_order_relaxed);
      asked[i].store(handle, std::memory_order_release);
    }
    return console[i].load(std::memory_order_relaxed);
  }
  return false;
}

SystemError write_console_all(HANDLE handle, const char* bytes, std::size_t length, std::size_t& written) {
  written = 0;
  while (written < length) {
    const std::size_t piece = piece_length(bytes + written, length - written);
    wchar_t wide[kPieceBytes];
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, bytes + written, static_cast<int>(piece), wide,
                                            static_cast<int>(kPieceBytes));
    if (units <= 0) return last_error();
    DWORD done = 0;
    while (done < static_cast<DWORD>(units)) {
      DWORD count = 0;
      if (!::WriteConsoleW(handle, wide + done, static_cast<DWORD>(units) - done, &count, nullptr)) {
        return last_error();
      }
      if (count == 0) return kHandleTookNoBytes;
      done += count;
    }
    written += piece;
  }
  return 0;
}

}  // namespace velk::windows
