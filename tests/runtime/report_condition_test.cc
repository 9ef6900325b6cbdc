#include "runtime/failure/report_condition.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "runtime/channels/channel.h"
#include "runtime/channels/statement_failure.h"
#include "runtime/failure/severe_end.h"
#include "runtime/run/run_hooks.h"
#include "tests/support/emulator.h"
#include "tests/support/failure_observer.h"
#include "tests/runtime/child_process.h"
#include "tests/support/observed_failure.h"
#include "tests/support/testing_hooks.h"

namespace velk {
namespace {

using testing_support::exited_with;
using testing_support::killed_by;
using testing_support::run_in_child;

// Compared character for character, so the padding between the columns and at the end matters.
constexpr const char* kTracebackHeader =
    "Image              PC        Routine            Line        Source             \n";

// A descriptor number that is not open, so closing it fails.
constexpr int kNotOpen = 999;

// Needs no child process because this severity returns to the caller. Comparing the whole output
// also shows that no traceback follows.
TEST(ReportCondition, ErrorSeverityWritesTheLineAndReturns) {
  testing::internal::CaptureStderr();
  REPORT_CONDITION(make_code(Severity::error, Message::console_event_abort), {.values = {"control-BREAK"}});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "velk: error (200): program aborting due to control-BREAK event\r\n");
}

TEST(SevereEnd, MessageLineThenTracebackAndTheCodesLow8BitsAsStatus) {
  const auto run = run_in_child([] {
    install_run_hooks();
    reset_channels_for_testing();
    REPORT_CONDITION(severe(Message::no_virtual_memory));
  });
  EXPECT_TRUE(exited_with(run, 41)) << run.status;
  const std::string head =
      std::string("velk: severe (41): insufficient virtual memory\r\n") + kTracebackHeader;
  EXPECT_EQ(run.error_output.substr(0, head.size()), head);
  EXPECT_GT(run.error_output.size(), head.size()) << "no frame rows";
}

// The closing runs after the report is out; a close that fails there is
// reported in turn (as part of the ending already under way) and ends the
// process with its own code.
TEST(SevereEnd, ChannelsAreClosedAfterTheReport) {
  const auto run = run_in_child([] {
    install_run_hooks();
    reset_channels_for_testing();
    connect_channel(7, "/run/w/lost.txt", kNotOpen);
    REPORT_CONDITION(severe(Message::no_virtual_memory));
  });
  EXPECT_TRUE(exited_with(run, 28)) << run.status;
  const std::string first = "velk: severe (41): insufficient virtual memory\r\n";
  const std::string second = "velk: severe (28): CLOSE error, unit 7, file /run/w/lost.txt\r\n";
  ASSERT_EQ(run.error_output.substr(0, first.size()), first);
  const std::size_t at = run.error_output.find(second);
  ASSERT_NE(at, std::string::npos) << run.error_output;
  EXPECT_EQ(run.error_output.substr(at + second.size(), std::char_traits<char>::length(kTracebackHeader)),
            kTracebackHeader);
}

TEST(SevereEnd, SavedSystemErrorComesFirstOnALineOfItsOwn) {
  const auto run = run_in_child([] {
    install_run_hooks();
    reset_channels_for_testing();
    Channel& channel = connect_channel(kResultFileChannel, "/run/w/VELK_RESULT.txt", ::dup(2));
    ChannelStatement statement(channel);
    channel.saved_error = EACCES;
    fail_statement(statement, Message::write_error);
  });
  EXPECT_TRUE(exited_with(run, 38)) << run.status;
  const std::string head = std::string("velk: Permission denied\r\n") +
                           "velk: severe (38): error during write, unit 99, file /run/w/VELK_RESULT.txt\r\n" +
                           kTracebackHeader;
  EXPECT_EQ(run.error_output.substr(0, head.size()), head);
}

TEST(SevereEnd, WithoutSavedErrorThereIsNoSystemTextLine) {
  const auto run = run_in_child([] {
    install_run_hooks();
    reset_channels_for_testing();
    ChannelStatement statement(console_input());
    fail_statement(statement, Message::end_of_file);
  });
  EXPECT_TRUE(exited_with(run, 24)) << run.status;
  const std::string head =
      std::string("velk: severe (24): end-of-file during read, unit -4, file CONIN$\r\n") + kTracebackHeader;
  EXPECT_EQ(run.error_output.substr(0, head.size()), head);
}

// What a failing statement leaves of its channel and of its saved error.
TEST(ReportChannelFailure, DisposesOfTheChannelAndClearsTheSavedError) {
  const test::ObservedRun observed;
  struct Case {
    Disposal disposal;
    bool still_open;
  };
  for (const Case c : {Case{Disposal::keep_open, true}, Case{Disposal::discard, false}}) {
    SCOPED_TRACE(c.still_open ? "keep_open" : "discard");
    reset_channels_for_testing();
    Channel& channel = connect_channel(kFaultFileChannel, "/run/w/1Fault_Source_Data.txt", kNotOpen);
    try {
      ChannelStatement statement(channel);
      channel.saved_error = EIO;
      fail_statement(statement, Message::read_error, c.disposal);
    } catch (const ObservedFailure& failure) {
      EXPECT_EQ(failure.code, severe(Message::read_error));
      EXPECT_TRUE(failure.names_channel);
      EXPECT_EQ(failure.channel, kFaultFileChannel);
      EXPECT_EQ(failure.channel_name, "/run/w/1Fault_Source_Data.txt");
      EXPECT_EQ(failure.saved_error, EIO);
    }
    EXPECT_EQ(channel.saved_error, 0);
    EXPECT_EQ(find_channel(kFaultFileChannel) != nullptr, c.still_open);
    // The statement has ended: the channel is free for the end-of-run closing.
    EXPECT_TRUE(channel.busy.try_lock());
    channel.busy.unlock();
    channel.handle = kNoSystemHandle;  // the descriptor is not ours to close
  }
}

// Before start-up installs the run's end, a severe condition still writes
// its lines and ends the process with its code: no traceback, no closing.
TEST(SevereEnd, BeforeStartUpTheLinesAloneAndTheCode) {
  const auto run = run_in_child([] {
    reset_channels_for_testing();
    connect_channel(7, "/run/w/lost.txt", kNotOpen);
    REPORT_SEVERE_CONDITION(Message::open_failure,
                            {.values = {1, "/run/w/1Fault_Source_Data.txt"}, .system_error = EACCES});
  });
  EXPECT_TRUE(exited_with(run, 30)) << run.status;
  EXPECT_EQ(run.error_output,
            "velk: Permission denied\r\n"
            "velk: severe (30): open failure, unit 1, file /run/w/1Fault_Source_Data.txt\r\n");
}

// A state that cannot happen ends the process by SIGABRT after one line
// naming it and where it was found.
TEST(InternalError, OneLineNamesTheStateAndWhereThenAborts) {
  struct Case {
    const char* name;
    void (*body)();
    std::string line_start;  // up to the line number
  };
  const Case cases[] = {
      {"a channel in use",
       [] {
         connect_channel(7, "/run/w/x.txt", kNotOpen).busy.lock();
         ChannelStatement statement(*find_channel(7));
       },
       "velk: internal error: a statement began on a channel whose statement is in progress at "
       "runtime/channels/busy_flag.cc:"},
      {"a channel never opened", [] { statement_channel(7); },
       "velk: internal error: a statement on a channel that is not open at runtime/channels/channel.cc:"},
      {"a severe end that returns",
       [] {
         set_severe_end([](CONDITION_CODE, const ConditionDetails&) {});
         REPORT_SEVERE_CONDITION(Message::no_virtual_memory);
       },
       "velk: internal error: the severe end returned at runtime/failure/report_condition.cc:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = run_in_child([&c] {
      install_run_hooks();
      reset_channels_for_testing();
      c.body();
    });
    EXPECT_TRUE(killed_by(run, SIGABRT)) << run.status;
    ASSERT_EQ(run.error_output.substr(0, c.line_start.size()), c.line_start) << run.error_output;
    // The line number, then the line's end.  An emulator may add a line of
    // its own about the signal.
    const std::string rest = run.error_output.substr(c.line_start.size());
    const std::size_t digits = rest.find_first_not_of("0123456789");
    ASSERT_NE(digits, std::string::npos) << run.error_output;
    EXPECT_GT(digits, 0u) << run.error_output;
    EXPECT_EQ(rest[digits], '\n') << run.error_output;
    if (!test::under_emulator()) {
      EXPECT_EQ(rest.size(), digits + 1) << run.error_output;
    }
  }
}

}  // namespace
}  // namespace velk
