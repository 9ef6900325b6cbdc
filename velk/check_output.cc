/*
 * Builds the output of a check: findings go to standard output through a fixed buffer, while a
 * failure of the check itself goes to standard error and ends the run. Findings and source
 * excerpts all pass through put, which writes the buffer out when it is full, so the last bytes
 * wait for a call of flush. A failed write turns into a fail_check, whose message is put together
 * in a Words and does not use the buffer.
 */
#include "velk/check_output.h"

#include <algorithm>
#include <charconv>

#include "runtime/platform/platform.h"
#include "runtime/run/run_end.h"

namespace velk {
namespace {

constexpr std::size_t kShownColumns = 80;
constexpr std::string_view kCut = "...";

void write_standard_error(std::string_view text) {
  std::size_t written = 0;
  // Nothing is left to tell where standard error takes nothing either.
  static_cast<void>(
      platform_write_all(platform_standard_handle(StandardStream::error), text.data(), text.size(), written));
}

// One '?' for each byte outside printable ASCII, tabs included, keeps one column per byte, so the
// caret line stays aligned.
char shown(char c) { return c >= ' ' && c <= '~' ? c : '?'; }

}  // namespace

void fail_check(std::string_view what) {
  Words words;
  words << "velk: --check: " << what << "\r\n";
  write_standard_error(words.view());
  end_run(3);
}

void CheckOutput::put(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == sizeof buffer_) flush();
    const std::size_t taken = std::min(bytes.size(), sizeof buffer_ - used_);
    std::copy_n(bytes.data(), taken, buffer_ + used_);
    used_ += taken;
    bytes.remove_prefix(taken);
  }
}

void CheckOutput::end_line() { put("\r\n"); }

void CheckOutput::flush() {
  std::size_t written = 0;
  const SystemError error =
      platform_write_all(platform_standard_handle(StandardStream::output), buffer_, used_, written);
  // Emptied before the error is looked at, so bytes of a failed write are not kept for a second
  // try.
  used_ = 0;
  if (error != 0) {
    char text[256];
    Words words;
    words << "standard output cannot be written: " << system_text_in_line(error, text, sizeof text);
    fail_check(words.view());
  }
}

void CheckOutput::line(std::string_view text) {
  put(text);
  end_line();
}

void CheckOutput::finding(std::int64_t line, std::string_view kind, std::string_view text) {
  put(file_);
  // A line of 0 or less stands for the file as a whole: "name: kind: text" instead of "name:12:
  // kind: text".
  if (line > 0) {
    char number[24];
    const auto end = std::to_chars(number, number + sizeof number, line).ptr;
    put(":");
    put({number, static_cast<std::size_t>(end - number)});
  }
  put(": ");
  put(kind);
  put(": ");
  put(text);
  end_line();
}

void CheckOutput::finding(std::int64_t line, std::string_view kind, std::string_view text,
                          std::string_view source, std::size_t column) {
  finding(line, kind, text);
  source_line(source, column);
}

// The window of the line that holds the caret: from the start, or, for a
// caret beyond the first columns, from shortly before it, with "..." for
// each side that is cut.
void CheckOutput::source_line(std::string_view source, std::size_t column) {
  // The column counts from 0; one past the end puts the caret just after the last character.
  column = std::min(column, source.size());
  std::size_t begin = 0;
  // Without a cut in front, a cut line shows columns 0 to 76, so a caret from 77 on moves the
  // window. Column 100 of 200 bytes: begin 60, 74 bytes between two "...", 80 in all, caret at 100
  // - 60 + 3 = 43.
  if (column + kCut.size() >= kShownColumns) begin = column - kShownColumns / 2;
  const bool cut_before = begin > 0;
  const std::size_t room = kShownColumns - (cut_before ? kCut.size() : 0);
  std::string_view shown_part = source.substr(begin);
  const bool cut_after = shown_part.size() > room;
  if (cut_after) shown_part = shown_part.substr(0, room - kCut.size());

  char text[kShownColumns];
  std::size_t length = 0;
  if (cut_before) length += kCut.copy(text, kCut.size());
  for (const char c : shown_part) text[length++] = shown(c);
  if (cut_after) length += kCut.copy(text + length, kCut.size());
  put({text, length});
  end_line();

  const std::size_t caret = column - begin + (cut_before ? kCut.size() : 0);
  std::fill_n(text, caret, ' ');
  text[caret] = '^';
  put({text, caret + 1});
  end_line();
}

std::string_view system_text_in_line(int error, char* buffer, std::size_t capacity) {
  std::string_view text = platform_system_text(error, buffer, capacity);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  return text;
}

// Text that does not fit is cut at the capacity.
Words& Words::operator<<(std::string_view text) {
  length_ += text.copy(text_ + length_, sizeof text_ - length_);
  return *this;
}

// A number that does not fit is left out whole, as length_ then stays unchanged.
Words& Words::operator<<(std::int64_t number) {
  const auto result = std::to_chars(text_ + length_, text_ + sizeof text_, number);
  if (result.ec == std::errc()) length_ = static_cast<std::size_t>(result.ptr - text_);
  return *this;
}

Words& Words::operator<<(float value) {
  const auto result = std::to_chars(text_ + length_, text_ + sizeof text_, value);
  if (result.ec == std::errc()) length_ = static_cast<std::size_t>(result.ptr - text_);
  return *this;
}

}  // namespace velk
