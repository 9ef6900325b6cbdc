#include "runtime/console_events.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "runtime/channel.h"
#include "runtime/run_end.h"
#include "tests/runtime/child_process.h"

namespace velk {
namespace {

using testing_support::exited_with;
using testing_support::killed_by;
using testing_support::run_in_child;

// A pipe whose ends the parent and the child share across the fork.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(ends), 0); }
  ~Pipe() {
    close_read_end();
    close_write_end();
  }
  int read_end() const { return ends[0]; }
  int write_end() const { return ends[1]; }
  void close_read_end() { close_end(0); }
  void close_write_end() { close_end(1); }

 private:
  void close_end(int which) {
    if (ends[which] >= 0) ::close(ends[which]);
    ends[which] = -1;
  }
  int ends[2] = {-1, -1};
};

void wait_for_byte(int fd) {
  char byte;
  while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

// ThreadSanitizer holds a signal back until the program's next intercepted
// call, so a child signalled just as it enters a blocking read would wait
// there for ever.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELK_SIGNALS_HELD_BACK
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(VELK_SIGNALS_HELD_BACK)
constexpr bool kSignalsHeldBack = true;
#else
constexpr bool kSignalsHeldBack = false;
#endif

// The child waits in a console read, holding the console input channel as
// the reader does, while the parent sends the event's signal.
TEST(ConsoleEvents, EachEventReportsItsWordClosesAndEnds) {
  if (kSignalsHeldBack) GTEST_SKIP() << "ThreadSanitizer holds back a signal sent into a waiting read";
  struct Case {
    int signal_number;
    const char* word;
    bool killed_by_interrupt;
    int status;
  };
  const Case cases[] = {
      {SIGINT, "control-C", true, 0},
      {SIGQUIT, "control-BREAK", false, 1},
      {SIGHUP, "window-CLOSE", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Pipe ready;
    Pipe console;  // never written: the read waits until the event ends the run
    Pipe result;   // the result file's stand-in: its writing end is closed at the end
    const auto run = run_in_child(
        [&] {
          result.close_read_end();
          register_console_event_handler();
          connect_channel(kResultFileChannel, "/run/w/VELK_RESULT.txt", result.write_end());
          Channel& input = connect_channel(kConsoleInputChannel, "CONIN$", console.read_end());
          ChannelStatement statement(input);
          ::write(ready.write_end(), "r", 1);
          char byte;
          ::read(static_cast<int>(input.handle), &byte, 1);
          ::_exit(99);  // the event should have ended the process
        },
        [&](pid_t child) {
          result.close_write_end();
          ready.close_write_end();
          wait_for_byte(ready.read_end());
          ::kill(child, c.signal_number);
        });
    if (c.killed_by_interrupt) {
      EXPECT_TRUE(killed_by(run, SIGINT)) << run.status;
    } else {
      EXPECT_TRUE(exited_with(run, c.status)) << run.status;
    }
    EXPECT_EQ(run.error_output, std::string("velk: error (200): program aborting due to ") + c.word +
                                    " event\r\n");
    // The result channel was closed by the handler before the process ended
    // (and the child ended, so every copy of the writing end is gone).
    char byte;
    EXPECT_EQ(::read(result.read_end(), &byte, 1), 0);
  }
}

// Once the program ends the run itself (the main routine returned, or a
// severe failure is being reported), that end may be blocked: an event then
// ends the process at once with the event's status, and writes nothing.
TEST(ConsoleEvents, EventDuringTheProgramsOwnEndEndsItAtOnce) {
  for (const int signal_number : {SIGINT, SIGQUIT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const auto run = run_in_child([&] {
      register_console_event_handler();
      claim_run_end(RunEnder::program);
      ::raise(signal_number);
      ::_exit(90);
    });
    if (signal_number == SIGINT) {
      EXPECT_TRUE(killed_by(run, SIGINT)) << run.status;
    } else {
      EXPECT_TRUE(exited_with(run, signal_number == SIGQUIT ? 1 : 2)) << run.status;
    }
    EXPECT_EQ(run.error_output, "");
  }
}

TEST(ConsoleEvents, OtherEventsAreNotHandled) {
  for (int event : {-1, 3, 5, 6}) {
    SCOPED_TRACE(event);
    EXPECT_FALSE(ON_CONSOLE_EVENT(event));
  }
}

TEST(ConsoleEvents, WriteToAClosedPipeIsRefusedNotFatal) {
  const auto run = run_in_child([] {
    register_console_event_handler();
    int ends[2];
    if (::pipe(ends) != 0) ::_exit(90);
    ::close(ends[0]);
    const ssize_t written = ::write(ends[1], "x", 1);
    ::_exit(written == -1 && errno == EPIPE ? 0 : 91);
  });
  EXPECT_TRUE(exited_with(run, 0)) << run.status;
}

// The terminal on standard input hangs up when the other end of the
// pseudo-terminal closes; a pipe never counts as a hung-up console.
TEST(ConsoleHungUp, TrueOnceTheTerminalHasHungUp) {
  int master = -1;
  int terminal = -1;
  ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
  Pipe ready;
  const auto run = run_in_child(
      [&] {
        ::close(master);
        ::dup2(terminal, STDIN_FILENO);
        ::close(terminal);
        register_console_event_handler();
        if (console_hung_up()) ::_exit(90);
        ::write(ready.write_end(), "r", 1);
        for (int i = 0; i < 500; ++i) {
          if (console_hung_up()) ::_exit(0);
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::_exit(91);
      },
      [&](pid_t) {
        ::close(terminal);
        ready.close_write_end();
        wait_for_byte(ready.read_end());
        ::close(master);
      });
  EXPECT_TRUE(exited_with(run, 0)) << "status " << run.status << " (90: hung up at once, 91: never)";

  Pipe input;
  const auto piped = run_in_child(
      [&] {
        ::dup2(input.read_end(), STDIN_FILENO);
        input.close_write_end();
        register_console_event_handler();
        char byte;
        const bool ended = ::read(STDIN_FILENO, &byte, 1) == 0;
        ::_exit(ended && !console_hung_up() ? 0 : 92);
      },
      [&](pid_t) { input.close_write_end(); });
  EXPECT_TRUE(exited_with(piped, 0)) << piped.status;
}

}  // namespace
}  // namespace velk
