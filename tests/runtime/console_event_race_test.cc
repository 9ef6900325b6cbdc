// Console events while the program works its channels.  The handler runs
// in the middle of statements, opens and closes, or of the program's own
// end after a failing write: as a signal's handler on the program's one
// thread, and on a thread of its own at the same time as the main thread,
// as events come on Windows.  The run ends with the event's one report, or,
// when the program's own end came first, the event ends that at once, but
// never before the failure's message line is out.  Under ThreadSanitizer,
// it also reports an allocation in the handler, an errno it leaves changed,
// or a race between the two threads.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "runtime/channels/channel.h"
#include "runtime/channels/file_channel.h"
#include "runtime/channels/statement_failure.h"
#include "runtime/failure/report_condition.h"
#include "runtime/run/console_events.h"
#include "tests/runtime/child_process.h"
#include "tests/support/emulator.h"

// A race report ends the child at once with a status of its own.  The
// traceback's helper process starts a thread of its own while the event's
// thread may still be alive in the parent.
extern "C" const char* __tsan_default_options() {
  return "halt_on_error=1:exitcode=66:atexit_sleep_ms=0:die_after_fork=0";
}

namespace velk {
namespace {

using testing_support::exited_with;
using testing_support::killed_by;
using testing_support::run_in_child;

constexpr int kWriteFailureStatus = 38;  // severe(Message::write_error): its low 8 bits
constexpr const char* kWriteFailureLines =
    "velk: Broken pipe\r\nvelk: severe (38): error during write, unit -1, file CONOUT$\r\n";

// What the main thread does until the event ends the process: reads into
// the console input channel, writes records to the result channel, opens
// and closes a file channel, and at last fails a write, which races the
// event's report.  `registered` runs once the handler is registered.
[[noreturn]] void work_channels(int rounds_before_failure, int ready,
                                const std::function<void()>& registered) {
  register_console_event_handler();
  registered();
  if (::write(ready, "r", 1) != 1) ::_exit(91);  // events are taken from here on
  Channel& input = connect_channel(kConsoleInputChannel, "CONIN$", ::open("/dev/zero", O_RDONLY));
  Channel& result =
      connect_channel(kResultFileChannel, "/run/w/VELK_RESULT.txt", ::open("/dev/null", O_WRONLY));
  for (int round = 0;; ++round) {
    {
      ChannelStatement statement(input);
      if (!input.input.resize(64)) ::_exit(92);
      if (::read(static_cast<int>(input.handle), input.input.data(), input.input.size()) < 0)
        input.saved_error = errno;
    }
    {
      ChannelStatement statement(result);
      if (!result.record.resize(40)) ::_exit(92);
      std::memset(result.record.data(), ' ', result.record.size());
      if (::write(static_cast<int>(result.handle), result.record.data(), result.record.size()) < 0)
        result.saved_error = errno;
    }
    {
      Channel& faults =
          connect_channel(kFaultFileChannel, "/run/w/1Fault_Source_Data.txt", ::open("/dev/null", O_RDONLY));
      ChannelStatement statement(faults);
      close_channel(statement);
    }
    if (find_channel(kResultFileChannel) == nullptr) continue;  // closed by the event
    if (round == rounds_before_failure) {
      int ends[2];
      if (::pipe(ends) != 0) ::_exit(90);
      ::close(ends[0]);
      Channel& output = connect_channel(kConsoleOutputChannel, "CONOUT$", ends[1]);
      ChannelStatement statement(output);
      if (::write(static_cast<int>(output.handle), "x\r\n", 3) < 0) output.saved_error = errno;
      fail_statement(statement, Message::write_error);
    }
  }
}

enum class Delivery { signal, own_thread };

// The event on a thread of its own, `delay` after the main thread began.
void raise_on_own_thread(int event, std::chrono::microseconds delay) {
  std::thread([event, delay] {
    std::this_thread::sleep_for(delay);
    ON_CONSOLE_EVENT(event);
  }).detach();
}

void race_events_with_the_main_thread(Delivery delivery) {
  struct Case {
    int event;
    int signal_number;
    const char* word;
    int status;  // -1: killed by SIGINT
  };
  const Case cases[] = {
      {control_c, SIGINT, "control-C", -1},
      {control_break, SIGQUIT, "control-BREAK", 1},
      {window_close, SIGHUP, "window-CLOSE", 2},
  };
  for (const Case& c : cases) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      SCOPED_TRACE(std::string(c.word) + ", attempt " + std::to_string(attempt) +
                   (delivery == Delivery::signal ? ", by signal" : ", on a thread of its own"));
      const auto delay = std::chrono::microseconds(300 * attempt);
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      const auto run = run_in_child(
          [&] {
            work_channels(20 + 10 * attempt, ready[1], [&] {
              if (delivery == Delivery::own_thread) raise_on_own_thread(c.event, delay);
            });
          },
          [&](pid_t child) {
            ::close(ready[1]);
            char byte;
            if (::read(ready[0], &byte, 1) == 1 && delivery == Delivery::signal) {
              std::this_thread::sleep_for(delay);
              ::kill(child, c.signal_number);
            }
            ::close(ready[0]);
          });
      ASSERT_EQ(run.error_output.find("ThreadSanitizer"), std::string::npos) << run.error_output;
      const bool event_ended = c.status < 0 ? killed_by(run, SIGINT) : exited_with(run, c.status);
      const std::string abort_line =
          std::string("velk: error (200): program aborting due to ") + c.word + " event\r\n";
      if (event_ended) {
        // The event's report; or, when the event cut the program's own end
        // short, the write failure's lines, with as much of the traceback as
        // was out.
        const bool cut_short = run.error_output.rfind(kWriteFailureLines, 0) == 0;
        EXPECT_TRUE(run.error_output == abort_line || cut_short) << run.error_output;
      } else {
        // The write failure was first; the event then came too late.
        EXPECT_TRUE(exited_with(run, kWriteFailureStatus)) << "status " << run.status << "\n"
                                                           << run.error_output;
        EXPECT_EQ(run.error_output.find("velk: error (200)"), std::string::npos) << run.error_output;
      }
    }
  }
}

TEST(ConsoleEventRace, EventsBySignalWhileTheMainThreadWorksItsChannels) {
  race_events_with_the_main_thread(Delivery::signal);
}

// On Linux the events come as signals, whose handler keeps them while the
// program holds the events off; an event handled directly on a second
// thread, as Windows delivers them, passes no such handler (Windows' hold
// is a gate that the event's thread passes).  Natively the moment between the
// main thread's taking of a piece of the failure's lines and its write is
// too short to be met; the emulator widens it.
TEST(ConsoleEventRace, EventsOnAThreadOfTheirOwnWhileTheMainThreadWorksItsChannels) {
  VELK_SKIP_UNDER_EMULATOR(
      "the signal handler that holds the events off holds no event handled on a second "
      "thread, and the emulator widens the moment between a piece's taking and its write");
  race_events_with_the_main_thread(Delivery::own_thread);
}

}  // namespace
}  // namespace velk
