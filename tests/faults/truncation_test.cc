// A fault-file-like text cut at every length: each prefix reads or reports a
// failure for its channel, and never crashes.
#include <string>

#include "tests/faults/read_fixture.h"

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

struct FaultRows {
  std::int32_t count = 0;
  std::int32_t id[2] = {0, 0};
  float columns[2][7] = {};
};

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
  const float expected[2][7] = {{0x1p-1, 0x1.4p+3, 0x1.2p+1, 0, 0, 0, 0x1.ep+2},
                                {0, 0x1p-1, -0x1.ep+1, 0x1.4p+3, 0x1.9p+2, -1, 0x1.2cp+7}};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 7; ++column) {
      SCOPED_TRACE("row " + std::to_string(row + 1) + " column " + std::to_string(column + 2));
      EXPECT_EQ(rows.columns[row][column], expected[row][column]);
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
    if (failure.code == 0) continue;
    const unsigned number = failure.code & 0xFFFFu;
    EXPECT_TRUE(number == 24 || number == 59 || number == 64) << "message " << number;
    EXPECT_EQ(failure.channel, kFaultFileChannel);
  }
}

}  // namespace
}  // namespace velk::test
