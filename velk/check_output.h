// The table check's standard output: findings in the form compilers print
// (FILE:LINE: error: TEXT), each followed by its line shown safe and a caret
// under the value in question, and plain lines for the summary.  Lines end
// as the program's records do (CR LF).  Buffered; a write that fails ends
// the check with status 3 after a line on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velk {

// The check's own failure (standard output cannot be written, no memory):
// "velk: --check: WHAT" on standard error, and the process ends with 3.
[[noreturn]] void fail_check(std::string_view what);

class CheckOutput {
 public:
  // Starts the output of the check of `file`.
  void start(std::string_view file) {
    file_ = file;
    used_ = 0;
  }

  // "FILE:LINE: KIND: TEXT", or "FILE: KIND: TEXT" for line 0; then, for a
  // line with a source, the source cut at 80 columns with "...", bytes
  // outside printable ASCII as '?', and a caret under byte `column`.
  void finding(std::int64_t line, std::string_view kind, std::string_view text);
  void finding(std::int64_t line, std::string_view kind, std::string_view text, std::string_view source,
               std::size_t column);

  // One line as it stands.
  void line(std::string_view text);
  // Writes what is buffered.
  void flush();

 private:
  void put(std::string_view bytes);
  void end_line();
  void source_line(std::string_view source, std::size_t column);

  std::string_view file_;
  // In static storage (check_fault_table): small, since every run has it,
  // under a tight data limit too.
  char buffer_[4096];
  std::size_t used_ = 0;
};

// The system's text for `error` without the line end that some systems
// give it, for use inside a line.
std::string_view system_text_in_line(int error, char* buffer, std::size_t capacity);

// A small text built from pieces, cut at its room.
class Words {
 public:
  Words& operator<<(std::string_view text);
  Words& operator<<(std::int64_t number);
  Words& operator<<(float value);  // shortest form that reads back the same
  std::string_view view() const { return {text_, length_}; }

 private:
  char text_[512];
  std::size_t length_ = 0;
};

}  // namespace velk
