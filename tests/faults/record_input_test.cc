// Records: where they end, what a read takes of them, and how the channel's
// source ends or fails.

#include <algorithm>
#include <cerrno>
#include <string>

#include "faults/record_words.h"
#include "runtime/channels/console_input_give_back.h"
#include "runtime/channels/record_capacity.h"
#include "tests/faults/read_fixture.h"
#include "tests/support/platform_entry.h"
#include "tests/support/testing_hooks.h"

namespace velk::test {
namespace {

using RecordInputTest = FreeReadTest;

// Runs one read per entry of `kinds` on the same channel and checks the
// targets of each.
struct ReadStep {
  const char* kinds;
  std::vector<double> expected;
};

void expect_reads(const std::string& records, const std::vector<ReadStep>& steps,
                  Message final_message = Message::end_of_file) {
  SCOPED_TRACE("records \"" + records.substr(0, 40) + "\"");
  reset_channels_for_testing();
  feed(records);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("read " + std::to_string(i + 1));
    Targets targets(steps[i].kinds);
    EXPECT_NO_THROW(targets.read());
    targets.expect(steps[i].expected);
  }
  SCOPED_TRACE("read after the last");
  expect_failure(final_message, [] { Targets("i").read(); });
}

TEST_F(RecordInputTest, EachReadStartsAtTheNextRecord) {
  // The rest of the record is discarded, with values after the last target
  // and a repeat count that is still pending.
  expect_reads("1 2 3\n4\n", {{"i", {1}}, {"i", {4}}});
  expect_reads("1 2 3 4 5 6 7 8 9\n10\n", {{"iiiiiiii", {1, 2, 3, 4, 5, 6, 7, 8}}, {"i", {10}}});
  expect_reads("3*7\n5\n", {{"ii", {7, 7}}, {"i", {5}}});
  // A read with no targets consumes exactly one record, whatever it holds.
  expect_reads("abc ) ( '\n5\n", {{"", {}}, {"i", {5}}});
  expect_reads("\n5\n", {{"", {}}, {"i", {5}}});
  // A read with targets passes over empty records; a count on the second
  // line is followed by the three lines after it.
  expect_reads("\n2\nA\nB\nC\n7\n", {{"i", {2}}, {"", {}}, {"", {}}, {"", {}}, {"i", {7}}});
}

TEST_F(RecordInputTest, LineEnds) {
  // One carriage return before the line feed is dropped; a last line
  // without a line feed is a record.
  expect_reads("1\r\n2\n3", {{"i", {1}}, {"i", {2}}, {"i", {3}}});
  // Carriage returns alone do not end records: this file is one record.
  expect_reads("1\r2\r3\r", {{"", {}}});
  reset_channels_for_testing();
  feed("1\r2\r3\r");
  expect_failure(Message::syntax_error, [] { Targets("i").read(); });
  // A Ctrl-Z record is the end of input, but Ctrl-Z inside a record is data.
  expect_reads("4\n\x1a\r\n5\n", {{"i", {4}}});
  expect_reads("\x1a\x1a\n\x1a \n6\n", {{"", {}}, {"", {}}, {"i", {6}}});
}

TEST_F(RecordInputTest, LongRecords) {
  const std::string blanks(1 << 20, ' ');
  expect_reads(blanks + "7" + blanks + "8\n" + blanks + "\n9", {{"ii", {7, 8}}, {"", {}}, {"i", {9}}});
  expect_reads(std::string(3 << 20, 'x') + "\n1\n", {{"", {}}, {"i", {1}}});
}

TEST_F(RecordInputTest, TheRecordBufferStopsAtItsCap) {
  // The buffer holds the record and kRecordPadding bytes after it: a record
  // that fills it to the cap loads, one byte more is message 22.  Its room
  // never grows past the cap, for a cap below the first room, between two
  // doublings, or at one.
  struct CapFor {
    explicit CapFor(std::size_t cap) { set_record_capacity_cap(cap); }
    ~CapFor() { set_record_capacity_cap(SIZE_MAX); }
  };
  for (const std::size_t cap :
       {std::size_t{100}, std::size_t{3000}, std::size_t{4096}, std::size_t{200000}}) {
    SCOPED_TRACE("cap " + std::to_string(cap));
    const CapFor cap_for(cap);
    const std::string fills(cap - kRecordPadding - 1, ' ');
    reset_channels_for_testing();
    feed(fills + "7\n8\n");
    Targets first("i");
    EXPECT_NO_THROW(first.read());
    first.expect({7});
    EXPECT_LE(find_channel(kFaultFileChannel)->record.capacity(), cap);
    expect_reads(fills + " 7\n8\n", {}, Message::record_too_long);
    expect_reads("1\n" + fills + fills + "7", {{"i", {1}}}, Message::record_too_long);
  }
}

// The second read of the file fails (EIO): the record that the first read
// brought is read, the next one is reported with the system's error.
TEST_F(RecordInputTest, AFailingSystemReadIsMessage39WithTheSystemError) {
  using Read = test::SwappedEntry<&PlatformTable::read>;
  static int reads = 0;
  reads = 0;
  const Read second_fails([](SystemHandle handle, char* buffer, std::size_t capacity) {
    if (++reads == 2) return ReadResult{.status = ReadStatus::failed, .error = EIO};
    return Read::real(handle, buffer, std::min<std::size_t>(capacity, 2));  // one record a read
  });
  feed("7\n8\n");
  Targets first("i");
  EXPECT_NO_THROW(first.read());
  first.expect({7});
  const ObservedFailure failure = failure_of([] { Targets("i").read(); });
  EXPECT_EQ(failure.code, severe(Message::read_error));
  EXPECT_EQ(failure.channel, kFaultFileChannel);
  EXPECT_EQ(failure.saved_error, EIO);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(find_channel(kFaultFileChannel)->saved_error, 0) << "the reporter clears it";
}

// The console channel reads standard input, here a pipe put in its place.
class ConsoleInputTest : public FreeReadTest {
 protected:
  void SetUp() override {
    FreeReadTest::SetUp();
    saved_stdin_ = ::dup(STDIN_FILENO);
    ASSERT_GE(saved_stdin_, 0);
  }
  void TearDown() override {
    ::dup2(saved_stdin_, STDIN_FILENO);
    ::close(saved_stdin_);
    FreeReadTest::TearDown();
  }
  // Standard input becomes a pipe holding `text` whose writer has closed.
  static void type(std::string_view text) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(ends[1]);
    ::dup2(ends[0], STDIN_FILENO);
    ::close(ends[0]);
  }

  // Standard input becomes a file holding `text`, at its start.
  static void answer_from_file(std::string_view text) {
    const int fd = memory_file(text);
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
  }

 private:
  int saved_stdin_ = -1;
};

TEST_F(ConsoleInputTest, ReadsLinesAndEndsWithMessage24ForCONIN) {
  type("\n  \n1\n/\n");
  std::int32_t choice = 0;
  FREE_READ(kConsoleInputChannel, {choice});
  EXPECT_EQ(choice, 1);
  FREE_READ(kConsoleInputChannel, {choice});
  EXPECT_EQ(choice, 1) << "a slash leaves the target unchanged";

  const ObservedFailure failure = failure_of([] { FREE_READ(kConsoleInputChannel, {}); });
  EXPECT_EQ(failure.code, severe(Message::end_of_file));
  EXPECT_EQ(failure.channel, kConsoleInputChannel);
  EXPECT_EQ(failure.channel_name, "CONIN$");
  EXPECT_EQ(failure.saved_error, 0) << "a closed pipe is a plain end of input";
}

TEST_F(ConsoleInputTest, SyntaxErrorNamesTheConsole) {
  type("abc\n");
  std::int32_t choice = 0;
  const ObservedFailure failure = failure_of([&] { FREE_READ(kConsoleInputChannel, {choice}); });
  EXPECT_EQ(failure.code, severe(Message::syntax_error));
  EXPECT_EQ(failure.channel, kConsoleInputChannel);
  EXPECT_EQ(failure.channel_name, "CONIN$");
}

TEST_F(ConsoleInputTest, AFileIsGivenBackJustAfterTheLastRecordConsumed) {
  // Read ahead in one block; given back after each record, and again.  The
  // input starts at an offset of its own (a line an earlier reader took), so
  // a give-back that moved it to the start, or to another run's offset,
  // shows.
  answer_from_file("xy\n1\r\n\n7\nrest\n");
  ::lseek(STDIN_FILENO, 3, SEEK_SET);
  std::int32_t choice = 0;
  give_back_console_input();
  EXPECT_EQ(::lseek(STDIN_FILENO, 0, SEEK_CUR), 3) << "nothing read, nothing moved";
  FREE_READ(kConsoleInputChannel, {choice});
  give_back_console_input();
  EXPECT_EQ(::lseek(STDIN_FILENO, 0, SEEK_CUR), 6);
  FREE_READ(kConsoleInputChannel, {});
  FREE_READ(kConsoleInputChannel, {choice});
  give_back_console_input();
  give_back_console_input();
  EXPECT_EQ(::lseek(STDIN_FILENO, 0, SEEK_CUR), 9);
  EXPECT_EQ(choice, 7);
}

TEST_F(ConsoleInputTest, TheRecordOfAFailedReadIsConsumedAndTheEndTakesNothing) {
  answer_from_file("x\n");
  std::int32_t choice = 0;
  EXPECT_EQ(failure_of([&] { FREE_READ(kConsoleInputChannel, {choice}); }).code,
            severe(Message::syntax_error));
  EXPECT_EQ(failure_of([&] { FREE_READ(kConsoleInputChannel, {choice}); }).code,
            severe(Message::end_of_file));
  ::lseek(STDIN_FILENO, 0, SEEK_SET);
  give_back_console_input();
  EXPECT_EQ(::lseek(STDIN_FILENO, 0, SEEK_CUR), 2);
}

}  // namespace
}  // namespace velk::test
