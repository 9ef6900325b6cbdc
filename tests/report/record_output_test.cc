#include "report/record_output.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "runtime/channels/channel.h"
#include "tests/support/failure_observer.h"
#include "runtime/failure/report_condition.h"
#include "tests/support/observed_failure.h"
#include "tests/support/platform_entry.h"

namespace velk {
namespace {

class RecordOutput : public testing::Test {
 protected:
  void SetUp() override {
    fd_ = ::memfd_create("records", 0);
    ASSERT_GE(fd_, 0);
    connect_channel(kResultFileChannel, "/work/VELK_RESULT.txt", fd_);
  }
  // Everything the channel's file holds right now.
  std::string written() const {
    // The seek leaves the offset at the end and pread does not move it, so a test can look at the
    // file between two writes and the next record is still appended.
    std::string bytes(static_cast<std::size_t>(::lseek(fd_, 0, SEEK_END)), '\0');
    EXPECT_EQ(::pread(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    return bytes;
  }

  test::ObservedRun observed_;
  int fd_ = -1;
};

TEST_F(RecordOutput, LaidOutRecordIsItsFieldsSideBySide) {
  // Five formats take four values, because BLANKS uses none. The widths add up to 6 + 3 + 15 + 5 +
  // 3 = 32 columns before the line end.
  LAID_OUT_WRITE(kResultFileChannel, {TEXT(6), INT(3), BLANKS(15), FIXED(5, 3), TEXT(3)},
                 {"Fault", 7, 0.227349f, "g"});
  EXPECT_EQ(written(), " Fault  7               0.227  g\r\n");
}

TEST_F(RecordOutput, WidthNeverChangesWithTheValues) {
  // 12345 needs five columns and has three; 21.480 needs six and has five. Both fields turn to
  // asterisks, and the fields after them stay in their columns.
  LAID_OUT_WRITE(kResultFileChannel, {TEXT(6), INT(3), BLANKS(15), FIXED(5, 3), TEXT(3)},
                 {"Fault", 12345, 21.48f, "g"});
  EXPECT_EQ(written(), " Fault***               *****  g\r\n");
}

// The leading blank is added even to a record without text, and blanks belonging to the text are
// kept, so three of them become four.
TEST_F(RecordOutput, FreeFormatRecordsStartWithOneBlank) {
  FREE_WRITE(kResultFileChannel, "1)  BOORE :");
  FREE_WRITE(kResultFileChannel);
  FREE_WRITE(kResultFileChannel, "   1 == BOORE ");
  EXPECT_EQ(written(), " 1)  BOORE :\r\n \r\n    1 == BOORE \r\n");
}

// Records at and beyond the length that is laid out on the stack (every
// record of the program is shorter) come out whole all the same.
TEST_F(RecordOutput, LongRecordsAreWrittenWhole) {
  // With the line end, the laid-out record is 2 + 121 + 3 + 2 = 128 bytes at 121 blanks and 129 at
  // 122; the free-format one, 1 + 125 + 2, reaches 128 at 125 and 129 at 126.
  for (const int blanks : {121, 122, 125, 126, 300}) {
    SCOPED_TRACE(blanks);
    ASSERT_EQ(::ftruncate(fd_, 0), 0);
    // Truncating does not move the offset; without this seek the next record would land at the old
    // position, behind a run of zero bytes.
    ASSERT_EQ(::lseek(fd_, 0, SEEK_SET), 0);
    LAID_OUT_WRITE(kResultFileChannel, {TEXT(2), BLANKS(blanks), INT(3)}, {"x", 7});
    const std::string text(static_cast<std::size_t>(blanks), 'y');
    FREE_WRITE(kResultFileChannel, text);
    EXPECT_EQ(written(),
              " x" + std::string(static_cast<std::size_t>(blanks), ' ') + "  7\r\n " + text + "\r\n");
  }
}

TEST_F(RecordOutput, EachRecordIsOutWhenTheWriteReturns) {
  FREE_WRITE(kResultFileChannel, "first");
  EXPECT_EQ(written(), " first\r\n");
  LAID_OUT_WRITE(kResultFileChannel, {TEXT(6)}, {"BOORE:"});
  // The first record is still there and the laid-out one follows it, without the leading blank of
  // free format.
  EXPECT_EQ(written(), " first\r\nBOORE:\r\n");
}

// The second record's write is refused (ENOSPC): the first record is out
// whole, the second is reported with the system's error, nothing of it is
// written.
TEST_F(RecordOutput, RefusedWriteIsMessage38WithTheSystemError) {
  using WriteAll = test::SwappedEntry<&PlatformTable::write_all>;
  static int writes = 0;
  writes = 0;
  const WriteAll second_refused(
      [](SystemHandle handle, const char* bytes, std::size_t length, std::size_t& written) -> SystemError {
        if (++writes == 2) {
          written = 0;
          return ENOSPC;
        }
        return WriteAll::real(handle, bytes, length, written);
      });
  FREE_WRITE(kResultFileChannel, "kept");
  try {
    FREE_WRITE(kResultFileChannel, "lost");
    ADD_FAILURE() << "the write did not fail";
  } catch (const ObservedFailure& failure) {
    EXPECT_EQ(failure.code, severe(Message::write_error));
    EXPECT_EQ(failure.channel, kResultFileChannel);
    EXPECT_EQ(failure.channel_name, "/work/VELK_RESULT.txt");
    EXPECT_EQ(failure.saved_error, ENOSPC);
  }
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(written(), " kept\r\n");
  // The channel stays open for the end-of-run closing, and is not busy.
  Channel* channel = find_channel(kResultFileChannel);
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(channel->busy.try_lock());
  channel->busy.unlock();
}

}  // namespace
}  // namespace velk
