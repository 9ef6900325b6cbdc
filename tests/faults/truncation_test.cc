// A fault-file-like text cut at every length: each prefix reads what the
// whole text gives up to the cut, or reports a failure for its channel, and
// never crashes.
#include <string>

#include "tests/faults/read_fixture.h"
#include "tests/support/testing_hooks.h"

namespace velk::test {
namespace {

const std::string kFaultText =
    "  2\r\n"
    "ID  A  B  AUX  C  MAG  D  DIST\r\n"
    "---------------------------------\r\n"
    "\r\n"
    "  1  0.5  1.0E1  2.25  3*0.0  7.5  -1.5d-2  25.0\r\n"
    "2,,.5,-3.75, 1+1, 6.25,T,\r\n"
    " 1.5E2 /\n";

// Where the last value of the text, 1.5E2, begins.
const std::size_t kLastToken = kFaultText.find("1.5E2");

struct FaultRows {
  std::int32_t count = 0;
  std::int32_t id[2] = {0, 0};
  float columns[2][7] = {};
};

const float kExpectedColumns[2][7] = {{0x1p-1, 0x1.4p+3, 0x1.2p+1, 0, 0, 0, 0x1.ep+2},
                                      {0, 0x1p-1, -0x1.ep+1, 0x1.4p+3, 0x1.9p+2, -1, 0x1.2cp+7}};

// The reads of the fault loading: the count, three skipped records, then
// one eight-value row per fault.
void read_fault_rows(FaultRows& rows) {
  FREE_READ(kFaultFileChannel, {rows.count});
  for (int i = 0; i < 3; ++i) FREE_READ(kFaultFileChannel, {});
  for (int row = 0; row < 2 && row < rows.count; ++row) {
    float* c = rows.columns[row];
    FREE_READ(kFaultFileChannel, {rows.id[row], c[0], c[1], c[2], c[3], c[4], c[5], c[6]});
  }
}

using TruncationTest = FreeReadTest;

TEST_F(TruncationTest, TheWholeTextReads) {
  feed(kFaultText);
  FaultRows rows;
  read_fault_rows(rows);
  EXPECT_EQ(rows.count, 2);
  EXPECT_EQ(rows.id[0], 1);
  EXPECT_EQ(rows.id[1], 2);
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 7; ++column) {
      SCOPED_TRACE("row " + std::to_string(row + 1) + " column " + std::to_string(column + 2));
      EXPECT_EQ(rows.columns[row][column], kExpectedColumns[row][column]);
    }
  }
}

TEST_F(TruncationTest, EveryPrefixReadsOrReportsAFailure) {
  for (std::size_t length = 0; length < kFaultText.size(); ++length) {
    SCOPED_TRACE("first " + std::to_string(length) + " bytes");
    reset_channels_for_testing();
    feed(kFaultText.substr(0, length));
    FaultRows rows;
    const ObservedFailure failure = failure_of([&] { read_fault_rows(rows); });
    if (failure.code != 0) {
      EXPECT_TRUE(failure.code == severe(Message::end_of_file) ||
                  failure.code == severe(Message::syntax_error) ||
                  failure.code == severe(Message::conversion_error))
          << "message " << message_number_of(failure.code);
      EXPECT_EQ(failure.channel, kFaultFileChannel);
      continue;
    }
    // A clean read needs the last row's last value, and every value before
    // it is the whole text's.  The last is what the token's prefix gives.
    EXPECT_GT(length, kLastToken);
    EXPECT_EQ(rows.count, 2);
    EXPECT_EQ(rows.id[0], 1);
    EXPECT_EQ(rows.id[1], 2);
    for (int i = 0; i < 13; ++i) {
      SCOPED_TRACE("value " + std::to_string(i + 1) + " after the ids");
      EXPECT_EQ(rows.columns[i / 7][i % 7], kExpectedColumns[i / 7][i % 7]);
    }
    const std::string last = kFaultText.substr(kLastToken, length - kLastToken);
    const float last_expected = last.size() >= 5 ? 0x1.2cp+7f : last.size() >= 3 ? 0x1.8p+0f : 1.0f;
    EXPECT_EQ(rows.columns[1][6], last_expected) << "from \"" << last << "\"";
  }
}

}  // namespace
}  // namespace velk::test
