#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "runtime/message_catalogue.h"
#include "runtime/report_condition.h"
#include "runtime/system_text.h"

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
  const Case cases[] = {
      {0xC0000019u, "velk: severe (25): Message not found\n"},
      {make_code(Severity::error, Message::end_of_file), "velk: error (24): Message not found\n"},
      {make_code(Severity::info, Message::console_event_abort), "velk: info (200): Message not found\n"},
      {severe(Message::console_event_abort), "velk: severe (200): Message not found\n"},
      {0xC0010018u, "velk: severe (24): Message not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(compose_message_line(c.code, {-4, "CONIN$"}), c.line);
  }
}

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
  const Case cases[] = {
      {EACCES, "velk: Permission denied\r\n"}, {ENOSPC, "velk: No space left on device\r\n"},
      {EPIPE, "velk: Broken pipe\r\n"},        {EBADF, "velk: Bad file descriptor\r\n"},
      {4242, "velk: Unknown error 4242\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(std::string(line, format_system_text_line(c.error, line, sizeof line)), c.line);
  }
}

}  // namespace
}  // namespace velk
