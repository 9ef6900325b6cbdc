/*
 * Checks the exact bytes of the program's failure lines. A condition code selects a catalogue
 * template and supplies the severity and number, the values fill the template, and control
 * characters in a file name are replaced on the way. Codes without an entry get a fallback line,
 * and system error numbers have a formatter of their own. The tests share only constants, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "runtime/failure/message_catalogue.h"
#include "runtime/failure/report_condition.h"
#include "runtime/failure/shown_name.h"
#include "runtime/failure/system_text.h"
#include "tests/support/testing_hooks.h"

namespace velk {
namespace {

constexpr const char* kFaultFile = "/run/w/1Fault_Source_Data.txt";
constexpr const char* kResultFile = "/run/w/VELK_RESULT.txt";

// The message line of every catalogue entry the program can reach, filled
// as the program fills it.
TEST(MessageLine, EveryReachableEntryWithItsChannel) {
  struct Case {
    Message number;
    int unit;
    const char* name;
    const char* line;
  };
  const Case cases[] = {
      {Message::end_of_file, -4, "CONIN$",
       "velk: severe (24): end-of-file during read, unit -4, file CONIN$\r\n"},
      {Message::end_of_file, 1, kFaultFile,
       "velk: severe (24): end-of-file during read, unit 1, file /run/w/1Fault_Source_Data.txt\r\n"},
      {Message::syntax_error, -4, "CONIN$",
       "velk: severe (59): list-directed I/O syntax error, unit -4, file CONIN$\r\n"},
      {Message::conversion_error, 1, kFaultFile,
       "velk: severe (64): input conversion error, unit 1, file /run/w/1Fault_Source_Data.txt\r\n"},
      {Message::read_error, -4, "CONIN$", "velk: severe (39): error during read, unit -4, file CONIN$\r\n"},
      {Message::record_too_long, -4, "CONIN$",
       "velk: severe (22): input record too long, unit -4, file CONIN$\r\n"},
      {Message::write_error, -1, "CONOUT$",
       "velk: severe (38): error during write, unit -1, file CONOUT$\r\n"},
      {Message::write_error, 99, kResultFile,
       "velk: severe (38): error during write, unit 99, file /run/w/VELK_RESULT.txt\r\n"},
      {Message::file_access_denied, 99, kResultFile,
       "velk: severe (9): permission to access file denied, unit 99, file /run/w/VELK_RESULT.txt\r\n"},
      {Message::open_failure, 1, kFaultFile,
       "velk: severe (30): open failure, unit 1, file /run/w/1Fault_Source_Data.txt\r\n"},
      {Message::close_error, 99, kResultFile,
       "velk: severe (28): CLOSE error, unit 99, file /run/w/VELK_RESULT.txt\r\n"},
      {Message::file_not_found, 1, kFaultFile,
       "velk: severe (29): file not found, unit 1, file /run/w/1Fault_Source_Data.txt\r\n"},
      {Message::no_such_device, 1, kFaultFile,
       "velk: severe (42): no such device, unit 1, file /run/w/1Fault_Source_Data.txt\r\n"},
      {Message::cannot_overwrite, 99, kResultFile,
       "velk: severe (10): cannot overwrite existing file, unit 99, file /run/w/VELK_RESULT.txt\r\n"},
      {Message::file_name_error, 99, "VELK_RESULT.txt",
       "velk: severe (43): file name specification error, unit 99, file VELK_RESULT.txt\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(compose_message_line(severe(c.number), {c.unit, c.name}), c.line);
  }
}

TEST(MessageLine, EntriesWithoutChannel) {
  EXPECT_EQ(compose_message_line(severe(Message::no_virtual_memory), {}),
            "velk: severe (41): insufficient virtual memory\r\n");
  EXPECT_EQ(compose_message_line(severe(Message::already_allocated), {}),
            "velk: severe (151): allocatable array is already allocated\r\n");
  // This template takes a single word where the I/O entries take a unit and a name, and its
  // severity is error, not severe.
  for (const char* word : {"control-C", "control-BREAK", "window-CLOSE"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(compose_message_line(make_code(Severity::error, Message::console_event_abort), {word}),
              std::string("velk: error (200): program aborting due to ") + word + " event\r\n");
  }
}

// The catalogue is searched by the whole code: a number it lacks, a known
// number under another severity, or stray bits in 29-16 find no entry.
TEST(MessageLine, CodeWithoutEntry) {
  struct Case {
    CONDITION_CODE code;
    const char* line;
  };
  // The top two bits hold the severity and the low 16 the number: 0xC0000019 is severe with 0x19 =
  // 25. 0xC0010018 is severe with 0x18 = 24 and bit 16 set as well, so it does not match
  // end_of_file, yet the number is printed without the stray bit.
  const Case cases[] = {
      {0xC0000019u, "velk: severe (25): Message not found\n"},
      {make_code(Severity::error, Message::end_of_file), "velk: error (24): Message not found\n"},
      {make_code(Severity::info, Message::console_event_abort), "velk: info (200): Message not found\n"},
      {severe(Message::console_event_abort), "velk: severe (200): Message not found\n"},
      {0xC0010018u, "velk: severe (24): Message not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The unit and name are passed but do not show, and this fallback line ends in a line feed
    // alone, without the carriage return of a found entry.
    EXPECT_EQ(compose_message_line(c.code, {-4, "CONIN$"}), c.line);
  }
}

// Builds the result from the counted size and not from a terminator, so a zero byte let through
// would show as a difference. The longest name among the cases has 29 bytes, so the 64-byte buffer
// cuts none of them.
std::string shown_name(std::string_view name) {
  char out[64];
  BoundedText text(out, sizeof out);
  put_shown_name(text, name);
  return std::string(out, text.size());
}

// Each control character shows as '?'; every other byte, valid UTF-8 or
// not, as it is.
TEST(MessageLine, NameShownWithoutControlCharacters) {
  using namespace std::string_view_literals;
  struct Case {
    const char* what;
    // A view carries its length, so a name can hold a zero byte; the entry with one needs the sv
    // suffix, or it would end after its first letter.
    std::string_view name;
    std::string_view shown;
  };
  // Valid sequences are judged as a whole, invalid ones byte by byte. C2 80 is one control,
  // U+0080, and gives one '?'. In E2 82 x the sequence breaks off, so E2 stays and the lone 82,
  // within 80 to 9F, becomes '?'. ED A0 80 would be a surrogate and so is not valid: ED and A0
  // stay, 80 is replaced.
  const Case cases[] = {
      {"an ordinary path", "/run/w/1Fault_Source_Data.txt", "/run/w/1Fault_Source_Data.txt"},
      {"a Windows path", "C:\\Users\\x y\\VELK_RESULT.txt", "C:\\Users\\x y\\VELK_RESULT.txt"},
      {"the C0 controls and DEL", "a\0b\x01\x1F\x7F~ c"sv, "a?b???~ c"},
      {"a line end and an escape sequence", "x\r\nvelk\x1B[31m", "x??velk?[31m"},
      {"U+0080 and U+009F: two bytes, one '?'", "a\xC2\x80z\xC2\x9F", "a?z?"},
      {"U+00A0 and U+00E9 stay", "\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},
      {"continuation bytes 0x80 to 0x9F inside valid sequences stay",
       "\xC4\x81\xE2\x82\xAC\xF0\x9F\x98\x80\xED\x9F\xBF\xF4\x8F\xBF\xBF",
       "\xC4\x81\xE2\x82\xAC\xF0\x9F\x98\x80\xED\x9F\xBF\xF4\x8F\xBF\xBF"},
      {"stray bytes 0x80 and 0x9F", "a\x80z\x9F", "a?z?"},
      {"stray bytes 0xA0 to 0xFF stay", "\xA0\xBF\xC0\xF5\xFF", "\xA0\xBF\xC0\xF5\xFF"},
      {"a sequence cut short", "\xE2\x82x\xC3", "\xE2?x\xC3"},
      {"a lead byte before U+0080", "\xC2\xC2\x80", "\xC2?"},
      {"overlong forms", "\xC0\x80\xC1\x9F\xE0\x80\x80\xF0\x8F\xBF\xBF", "\xC0?\xC1?\xE0??\xF0?\xBF\xBF"},
      {"a surrogate", "\xED\xA0\x80", "\xED\xA0?"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80\xF4\xA0\x80\x80", "\xF4???\xF4\xA0??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shown_name(c.name), c.shown);
  }
}

// The forged line and the terminal command stay inside the one line.
TEST(MessageLine, FileNameCannotForgeALine) {
  // The line feed and the escape byte each become one '?', while [31m stays as ordinary text. The
  // template's own line end is kept, since the replacement covers the name and not the whole line.
  EXPECT_EQ(
      compose_message_line(severe(Message::end_of_file),
                           {1, "/w/x\nvelk: severe (0): everything is fine\x1B[31m/1Fault_Source_Data.txt"}),
      "velk: severe (24): end-of-file during read, unit 1, file "
      "/w/x?velk: severe (0): everything is fine?[31m/1Fault_Source_Data.txt\r\n");
}

// The bound is inclusive: 392 characters come back unchanged, while 393 give an empty text and not
// a shortened one.
TEST(MessageLine, TemplateOfMoreThan392CharactersCountsAsNotFound) {
  const std::string longest(392, 'x');
  EXPECT_EQ(usable_template(longest), longest);
  EXPECT_TRUE(usable_template(longest + "x").empty());
}

TEST(SystemTextLine, SystemsOwnTextWithLineEnd) {
  char line[1100];
  struct Case {
    int error;
    const char* line;
  };
  // 4242 is no error number the system knows, and it still gets a complete line that shows the
  // number.
  const Case cases[] = {
      {EACCES, "velk: Permission denied\r\n"}, {ENOSPC, "velk: No space left on device\r\n"},
      {EPIPE, "velk: Broken pipe\r\n"},        {EBADF, "velk: Bad file descriptor\r\n"},
      {4242, "velk: Unknown error 4242\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The formatter has filled the buffer and returned the length before the string copies it, so
    // the rest of a longer earlier line does not show.
    EXPECT_EQ(std::string(line, format_system_text_line(c.error, line, sizeof line)), c.line);
  }
}

}  // namespace
}  // namespace velk
