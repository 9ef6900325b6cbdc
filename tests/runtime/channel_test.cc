/*
 * Checks how channels are found and closed, both singly and all together at the end of a run. The
 * tests connect channel numbers to real descriptors on /dev/null or to a number that is not open,
 * run the closing, then ask the kernel which descriptors remain open and the channel table which
 * channels remain. A failing close reaches a test as a thrown ObservedFailure, whose code, channel
 * and saved error are compared. Channels outlive a single closing, so tests that depend on a fresh
 * table reset it first.
 */
#include "runtime/channels/channel.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <vector>

#include "runtime/channels/file_channel.h"
#include "runtime/run/channel_closing.h"
#include "tests/support/observed_failure.h"
#include "tests/support/testing_hooks.h"

namespace velk {
namespace {

constexpr int kNotOpen = 999;  // closing it fails

// F_GETFD only queries the descriptor, so the check leaves it unchanged; it fails when the number
// is not open.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

class Channels : public testing::Test {
 protected:
  int open_file() {
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
  }

 private:
  test::ObservedRun observed_;
};

// With every close failing, the first channel visited is the one reported:
// -5..99 ascending come first, then every other number ascending.
TEST_F(Channels, EndOfRunClosingVisitsInAscendingNumberLowRangeFirst) {
  struct Case {
    std::vector<int> numbers;
    int first;
  };
  // In {150, -10} neither number lies in -5..99, so plain ascending order puts -10 first; in {-10,
  // -5} the low range wins and -5 precedes the smaller -10.
  const Case cases[] = {
      {{99, -4, 1, -1}, -4}, {{99, 150}, 99}, {{150, -10}, -10}, {{-10, -5}, -5}, {{100, -6, 200}, -6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.numbers));
    reset_channels_for_testing();
    // Connected in the listed order, so {-10, -5} would report -10 if the order of connecting
    // decided.
    for (int number : c.numbers) connect_channel(number, "bad", kNotOpen);
    try {
      CLOSE_ALL_CHANNELS();
      ADD_FAILURE() << "no close failed";
    } catch (const ObservedFailure& failure) {
      EXPECT_EQ(failure.code, severe(Message::close_error));
      EXPECT_EQ(failure.channel, c.first);
      EXPECT_EQ(failure.saved_error, 0) << "the closing writes no system-text line";
    }
    for (int number : c.numbers) {
      if (number == c.first) continue;
      Channel* rest = find_channel(number);
      ASSERT_NE(rest, nullptr) << "channel " << number << " after the failure was closed";
      // The failure stopped the closing, so these channels still carry the bad descriptor; it is
      // taken from them here.
      rest->handle = kNoSystemHandle;
    }
  }
}

TEST_F(Channels, EndOfRunClosingClosesOnceAndOnlyIfSomethingWasOpened) {
  const int first = open_file();
  connect_channel(kResultFileChannel, "result", first);
  CLOSE_ALL_CHANNELS();
  EXPECT_FALSE(is_open(first));
  EXPECT_EQ(find_channel(kResultFileChannel), nullptr);

  // A connection made after a closing must make the next closing work again.
  const int second = open_file();
  connect_channel(kFaultFileChannel, "faults", second);
  CLOSE_ALL_CHANNELS();
  EXPECT_FALSE(is_open(second));
}

// A channel whose statement is in progress is skipped without waiting,
// whether the closing runs in a signal handler that interrupted the
// statement (a console event) or after it on the same path (a hang-up seen
// by the reader); and a later closing does nothing, since nothing was opened
// since.
void close_all_in_handler(int) { CLOSE_ALL_CHANNELS(); }

TEST_F(Channels, BusyChannelIsSkipped) {
  struct sigaction handler = {};
  handler.sa_handler = close_all_in_handler;
  sigemptyset(&handler.sa_mask);
  struct sigaction previous = {};
  ASSERT_EQ(::sigaction(SIGUSR1, &handler, &previous), 0);
  for (const bool in_handler : {true, false}) {
    SCOPED_TRACE(in_handler ? "closing in a signal handler" : "closing after the statement's failure");
    reset_channels_for_testing();
    const int busy_fd = open_file();
    const int idle_fd = open_file();
    Channel& busy = connect_channel(kConsoleInputChannel, "CONIN$", busy_fd);
    connect_channel(kResultFileChannel, "result", idle_fd);

    {
      ChannelStatement statement(busy);
      // raise returns only after the handler has run on this thread, so either way the closing is
      // over before the checks.
      if (in_handler) {
        ::raise(SIGUSR1);
      } else {
        CLOSE_ALL_CHANNELS();
      }
      EXPECT_TRUE(is_open(busy_fd));
      EXPECT_FALSE(is_open(idle_fd));
    }

    EXPECT_EQ(find_channel(kConsoleInputChannel), &busy);
    // The statement has ended and the channel is free, yet its descriptor stays open: nothing was
    // connected since the last closing.
    CLOSE_ALL_CHANNELS();
    EXPECT_TRUE(is_open(busy_fd));
  }
  ::sigaction(SIGUSR1, &previous, nullptr);
}

TEST_F(Channels, FindingAChannelWhileHoldingItsStatementDoesNotWait) {
  Channel& output = console_output();
  ChannelStatement statement(output);
  EXPECT_EQ(find_channel(kConsoleOutputChannel), &output);
  EXPECT_EQ(&console_output(), &output);
}

TEST_F(Channels, FailingCloseOfOneChannelIsMessage28WithTheSystemText) {
  Channel& channel = connect_channel(kFaultFileChannel, "/run/w/1Fault_Source_Data.txt", kNotOpen);
  try {
    ChannelStatement statement(channel);
    close_channel(statement);
    ADD_FAILURE() << "the close did not fail";
  } catch (const ObservedFailure& failure) {
    EXPECT_EQ(failure.code, severe(Message::close_error));
    EXPECT_EQ(failure.channel, kFaultFileChannel);
    // Unlike the closing of all channels, which reports 0, a single close keeps the system's
    // error.
    EXPECT_EQ(failure.saved_error, EBADF);
  }
  // The channel is gone even though its close failed.
  EXPECT_EQ(find_channel(kFaultFileChannel), nullptr);
}

}  // namespace
}  // namespace velk
