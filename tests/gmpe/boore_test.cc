/*
 * Runs BOORE over small fault tables and compares the exact text it writes to the result file and
 * the console, along with the values it leaves in the global RUN_STATE. Each test fills the table
 * through load, calls BOORE and reads the in-memory files back. RUN_STATE outlives a test, so the
 * fixture resets it first; otherwise one test's PGA_MAX would be the next one's starting maximum.
 * Expected accelerations in RUN_STATE come from boore_pga itself, so the formula is not tested
 * here.
 */
#include "gmpe/boore.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "faults/run_state.h"
#include "gmpe/boore_pga.h"
#include "runtime/channels/channel.h"
#include "tests/support/testing_hooks.h"

namespace velk {
namespace {

// The seek gives the size and leaves the position at the end, where further output would go
// anyway; pread does not move it, so a file can be read repeatedly.
std::string contents(int fd) {
  std::string bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
  EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  return bytes;
}

// Runs BOORE over the given faults with the result file and the console on
// memory files.
class Boore : public testing::Test {
 protected:
  void SetUp() override {
    reset_channels_for_testing();
    RUN_STATE.FAULTS.release_for_testing();
    RUN_STATE = RunState();
    file_ = ::memfd_create("result", 0);
    console_ = ::memfd_create("console", 0);
    connect_channel(kResultFileChannel, "VELK_RESULT.txt", file_);
    connect_channel(kConsoleOutputChannel, "CONOUT$", console_);
  }
  void TearDown() override {
    reset_channels_for_testing();
    RUN_STATE.FAULTS.release_for_testing();
  }
  // The table is indexed from 1. An empty list must still allocate successfully.
  void load(std::initializer_list<FAULT_SOURCE> faults) {
    RUN_STATE.NUM_FAULTS = static_cast<std::int32_t>(faults.size());
    ASSERT_TRUE(RUN_STATE.FAULTS.allocate(RUN_STATE.NUM_FAULTS));
    std::int32_t index = 1;
    for (const FAULT_SOURCE& fault : faults) RUN_STATE.FAULTS(index++) = fault;
  }

  int file_ = -1;
  int console_ = -1;
};

TEST_F(Boore, WritesTheBlockToBothChannels) {
  load({{7, 0.0f, 7.0f, 10.0f}, {12, 0.0f, 8.0f, 0.0f}});
  BOORE();
  EXPECT_EQ(contents(file_),
            " 1)  BOORE :\r\n"
            " -------------------------------\r\n"
            " Fault  7               0.227  g\r\n"
            " Fault 12               0.661  g\r\n"
            " \r\n"
            " Max PGA =  0.661  g\r\n"
            "  ###################################################\r\n");
  EXPECT_EQ(contents(console_),
            "BOORE:\r\n"
            "   Fault 7       0.227 g\r\n"
            "   Fault12       0.661 g\r\n"
            "                           Max PGA =  0.661 g\r\n"
            "  ###################################################\r\n"
            " \r\n");
  // IDX is left one past the last fault, here 2 + 1, and PGA holds the last fault's value, not the
  // maximum.
  EXPECT_EQ(RUN_STATE.IDX, 3);
  EXPECT_EQ(RUN_STATE.PGA, boore_pga(8.0f, 0.0f));
}

TEST_F(Boore, EmptyTableStillWritesHeadAndFoot) {
  load({});
  BOORE();
  EXPECT_EQ(contents(file_),
            " 1)  BOORE :\r\n -------------------------------\r\n \r\n Max PGA =  0.000  g\r\n"
            "  ###################################################\r\n");
  // With no faults IDX stays at 1 and PGA at its reset value.
  EXPECT_EQ(RUN_STATE.IDX, 1);
  EXPECT_EQ(RUN_STATE.PGA, 0.0f);
}

TEST_F(Boore, MaximumIsStrictlyGreaterAndNeverReset) {
  load({{1, 0.0f, 6.0f, 0.0f}, {2, 0.0f, 6.0f, 0.0f}, {3, 0.0f, 5.0f, 0.0f}});
  BOORE();
  EXPECT_EQ(RUN_STATE.PGA_MAX, boore_pga(6.0f, 0.0f));
  // A second call starts from the first call's maximum.
  RUN_STATE.PGA_MAX = 5.0f;
  BOORE();
  // Magnitude 6 at distance 0 gives only about 0.244, so no fault replaces the 5.0.
  EXPECT_EQ(RUN_STATE.PGA_MAX, 5.0f);
}

TEST_F(Boore, InfiniteAccelerationShowsAsAsterisksAndIsTheMaximum) {
  load({{1, 0.0f, 200.0f, 0.0f}});
  BOORE();
  EXPECT_EQ(RUN_STATE.PGA_MAX, HUGE_VALF);
  // The asterisks fill the same five columns that "0.227" takes.
  EXPECT_NE(contents(file_).find(" Fault  1               *****  g\r\n"), std::string::npos);
  EXPECT_NE(contents(file_).find(" Max PGA =  *****  g\r\n"), std::string::npos);
}

}  // namespace
}  // namespace velk
