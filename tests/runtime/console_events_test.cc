#include "runtime/run/console_events.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "runtime/channels/channel.h"
#include "runtime/platform/platform.h"
#include "tests/support/console_event_raise.h"
#include "runtime/run/end_claim.h"
#include "runtime/run/run_hooks.h"
#include "tests/runtime/child_process.h"
#include "tests/support/emulator.h"
#include "tests/support/held_back_signals.h"
#include "tests/support/testing_hooks.h"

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

using test::kSignalsHeldBack;

// A process that shares the child's descriptor table (clone with
// CLONE_FILES), so that the child's own end closes none of its
// descriptors: only an explicit close does.  It waits until it is killed.
pid_t start_table_sharer() {
  const long pid = ::syscall(SYS_clone, CLONE_FILES | SIGCHLD, nullptr, nullptr, nullptr, 0);
  if (pid == 0) {
    // ppoll on no descriptors, without a time limit: pause() as a system
    // call of every architecture (aarch64 has no pause of its own).
    for (;;) ::syscall(SYS_ppoll, nullptr, 0, nullptr, nullptr, 0);
  }
  return static_cast<pid_t>(pid);
}

// True when the pipe's every writing end is closed: it reads as ended at once.
bool writers_gone(int read_end) {
  pollfd state{read_end, POLLIN, 0};
  char byte;
  return ::poll(&state, 1, 0) == 1 && ::read(read_end, &byte, 1) == 0;
}

// The child waits in a console read, holding the console input channel as
// the reader does, while the parent sends the event's signal.  A process
// that shares the child's descriptors outlives it, so the result pipe reads
// as ended only if the event's closing closed the channel.
TEST(ConsoleEvents, EachEventReportsItsWordClosesAndEnds) {
  VELK_SKIP_UNDER_EMULATOR(
      "qemu-user's clone takes only a fork's or a thread's flags, not CLONE_FILES alone");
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
    bool result_closed = false;
    const auto run = run_in_child(
        [&] {
          result.close_read_end();
          register_console_event_handler();
          connect_channel(kResultFileChannel, "/run/w/VELK_RESULT.txt", result.write_end());
          Channel& input = connect_channel(kConsoleInputChannel, "CONIN$", console.read_end());
          const pid_t sharer = start_table_sharer();
          if (sharer <= 0) ::_exit(93);  // without it the check below would be blind
          ChannelStatement statement(input);
          // A short write leaves the parent's read short: it then fails the case.
          if (::write(ready.write_end(), &sharer, sizeof sharer) != static_cast<ssize_t>(sizeof sharer)) {
            ::_exit(94);
          }
          char byte;
          const ssize_t got = ::read(static_cast<int>(input.handle), &byte, 1);
          ::_exit(got < 0 ? 98 : 99);  // the event should have ended the process
        },
        [&](pid_t child) {
          result.close_write_end();
          ready.close_write_end();
          pid_t sharer = -1;
          if (::read(ready.read_end(), &sharer, sizeof sharer) != static_cast<ssize_t>(sizeof sharer) ||
              sharer <= 0) {
            ::kill(child, SIGKILL);  // it would wait in its read for ever
            FAIL() << "the child started no process sharing its descriptors";
          }
          ::kill(child, c.signal_number);
          siginfo_t ended{};
          while (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
          }
          result_closed = writers_gone(result.read_end());
          ::kill(sharer, SIGKILL);  // it holds the child's standard error too
        });
    if (c.killed_by_interrupt) {
      EXPECT_TRUE(killed_by(run, SIGINT)) << run.status;
    } else {
      EXPECT_TRUE(exited_with(run, c.status)) << run.status;
    }
    EXPECT_EQ(run.error_output,
              std::string("velk: error (200): program aborting due to ") + c.word + " event\r\n");
    EXPECT_TRUE(result_closed) << "the event's end left the result channel open";
  }
}

// Once the program ends the run itself (the main routine returned), an
// event that comes still reports and ends with its status: no run ends with
// a failure status that nothing reports.
TEST(ConsoleEvents, EventDuringTheProgramsOwnEndReportsAndEndsWithItsStatus) {
  struct Case {
    int signal_number;
    const char* word;
  };
  for (const Case c :
       {Case{SIGINT, "control-C"}, Case{SIGQUIT, "control-BREAK"}, Case{SIGHUP, "window-CLOSE"}}) {
    SCOPED_TRACE(c.word);
    const auto run = run_in_child([&] {
      register_console_event_handler();
      claim_run_end(RunEnder::program);
      ::raise(c.signal_number);
      ::_exit(90);
    });
    if (c.signal_number == SIGINT) {
      EXPECT_TRUE(killed_by(run, SIGINT)) << run.status;
    } else {
      EXPECT_TRUE(exited_with(run, c.signal_number == SIGQUIT ? 1 : 2)) << run.status;
    }
    EXPECT_EQ(run.error_output,
              std::string("velk: error (200): program aborting due to ") + c.word + " event\r\n");
  }
}

// Once the program has taken the end of the process (its exit comes next),
// an event that comes writes nothing and leaves the program's own status.
TEST(ConsoleEvents, EventAfterTheProgramTookTheProcessEndLeavesItsStatus) {
  for (const int signal_number : {SIGINT, SIGQUIT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const auto run = run_in_child([signal_number] {
      register_console_event_handler();
      claim_run_end(RunEnder::program);
      if (take_process_end(kProgramEnds) != kNobodyEnds) ::_exit(90);
      ::raise(signal_number);
      ::_exit(7);
    });
    EXPECT_TRUE(exited_with(run, 7)) << "status " << run.status << " (90: the end was taken already)";
    EXPECT_EQ(run.error_output, "");
  }
}

// An event that comes while the events are held off is taken at the
// release, not before.
TEST(ConsoleEvents, AHeldEventIsTakenRightAfterTheRelease) {
  static volatile sig_atomic_t seen = -1;
  const auto run = run_in_child([] {
    platform_register_console_events([](int event) {
      seen = event;
      return true;
    });
    platform_hold_console_events();
    velk::test::raise_console_event(control_c);
    if (seen != -1) ::_exit(90);
    platform_release_console_events();
    ::_exit(seen == control_c ? 0 : 91);
  });
  EXPECT_TRUE(exited_with(run, 0)) << "status " << run.status << " (90: taken while held, 91: lost)";
}

// True once the process or thread `id` waits in the system call `number`.
bool waits_in(pid_t id, long number) {
  std::ifstream source("/proc/" + std::to_string(id) + "/syscall");
  std::string call;
  source >> call;
  return call == std::to_string(number);
}

// True once `pid` waits in ppoll: the event's wait for standard error.
bool waits_for_standard_error(pid_t pid) { return waits_in(pid, SYS_ppoll); }

// The system call in which pause() waits: its own where the system has one,
// else the signal-mask wait the C library makes it of.
#ifdef SYS_pause
constexpr long kPauseCall = SYS_pause;
#else
constexpr long kPauseCall = SYS_rt_sigsuspend;
#endif

// True while a SIGHUP sent to `pid` is pending there.
bool hangup_pending(pid_t pid) {
  std::ifstream source("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(source, line)) {
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      if ((std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGHUP - 1))) != 0) return true;
    }
  }
  return false;
}

// With the events held off, a write that waits for room (a full pipe)
// lets them in while it waits: an event then is taken before the write is
// done, not after.  (SIGHUP: a shell's background job ignores SIGINT.)
TEST(ConsoleEvents, AHeldWriteThatWaitsForRoomLetsTheEventsIn) {
  VELK_SKIP_UNDER_EMULATOR("/proc/PID/syscall shows qemu-user's own system calls");
  Pipe pipe;
  const int read_end = pipe.read_end();
  const int write_end = pipe.write_end();
  const auto run = run_in_child(
      [&] {
        static volatile sig_atomic_t seen = -1;
        platform_register_console_events([](int event) {
          seen = event;
          return true;
        });
        ::close(read_end);
        ::fcntl(write_end, F_SETFL, O_NONBLOCK);
        const std::string piece(4096, 'x');
        while (::write(write_end, piece.data(), piece.size()) > 0) {
        }
        ::fcntl(write_end, F_SETFL, 0);
        platform_hold_console_events();
        std::size_t written = 0;
        const SystemError error =
            platform_write_all(static_cast<SystemHandle>(write_end), "record\r\n", 8, written);
        const bool taken_while_waiting = seen == window_close;
        platform_release_console_events();
        ::_exit(error != 0 ? 92 : taken_while_waiting ? 0 : 91);
      },
      [&](pid_t child) {
        pipe.close_write_end();
        // The held write waits in ppoll for room, or, were the events kept
        // out, in the write itself: either way the event is sent then.
        for (int i = 0; i < 1000 && !waits_in(child, SYS_ppoll) && !waits_in(child, SYS_write); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(child, SIGHUP);
        // Room is made only once the signal is no longer pending: a wait
        // that finds room and a signal at once returns ready, the signal
        // still held.  Were the events kept out, it stays pending.
        for (int i = 0; i < 400 && hangup_pending(child); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        char drained[65536];
        for (;;) {
          const ssize_t n = ::read(read_end, drained, sizeof drained);
          if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
      });
  EXPECT_TRUE(exited_with(run, 0)) << "status " << run.status
                                   << " (91: taken only after the write, 92: the write failed)";
}

// With the events held off, a wait on a descriptor that is ready at once
// lets none in: an event that came during the hold is taken at its
// release, after the write.  (The hand-over of a hung-up terminal writes
// its line so while the terminal's SIGHUP comes.)
TEST(ConsoleEvents, AHeldWriteThatNeedsNoWaitLetsNoEventIn) {
  Pipe pipe;
  const int write_end = pipe.write_end();
  const auto run = run_in_child(
      [&] {
        static volatile sig_atomic_t seen = -1;
        platform_register_console_events([](int event) {
          seen = event;
          return true;
        });
        ::dup2(write_end, STDERR_FILENO);
        platform_hold_console_events();
        ::raise(SIGHUP);
        platform_write_standard_error_within("line\r\n", 6, 2000);
        std::size_t written = 0;
        const SystemError error =
            platform_write_all(static_cast<SystemHandle>(write_end), "record\r\n", 8, written);
        const bool taken_before_the_release = seen != -1;
        platform_release_console_events();
        ::_exit(error != 0 ? 92 : taken_before_the_release ? 91 : seen == window_close ? 0 : 93);
      },
      [&](pid_t) { pipe.close_write_end(); });
  EXPECT_TRUE(exited_with(run, 0)) << "status " << run.status
                                   << " (91: taken during the writes, 92: a write failed, 93: never taken)";
}

// True once `pid` has ended, waiting for it up to `limit`; a process still
// alive then is killed.  The bound only tells an end from none.
bool ends_within(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    siginfo_t ended{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        ended.si_pid == pid)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  return false;
}

// In a child: fills standard error (a pipe nobody reads), then hands the
// terminal's hang-up over, whose line must wait for standard error.
void hang_up_with_standard_error_full() {
  register_console_event_handler();
  ::fcntl(STDERR_FILENO, F_SETFL, O_NONBLOCK);
  const std::string piece(4096, 'x');
  while (::write(STDERR_FILENO, piece.data(), piece.size()) > 0) {
  }
  ::fcntl(STDERR_FILENO, F_SETFL, 0);
  hand_over_console_hang_up();
  ::_exit(99);
}

// True once `child` waits for standard error, looking for up to 5 s.
bool comes_to_wait_for_standard_error(pid_t child) {
  for (int i = 0; i < 1000 && !waits_for_standard_error(child); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return waits_for_standard_error(child);
}

// A terminal that hung up is handed over to window-CLOSE with the other
// events held off until its report waits for standard error.  A standard
// error that takes nothing (a full pipe that nobody reads) keeps the event
// from ending the run only a bounded time, and a second event meanwhile
// ends it at once; either way with window-CLOSE's status, and the line that
// could not go out is dropped.
TEST(ConsoleEvents, AnEventEndsTheRunWhenStandardErrorTakesNothing) {
  VELK_SKIP_UNDER_EMULATOR("/proc/PID/syscall shows qemu-user's own system calls");
  for (const int second : {0, SIGINT, SIGQUIT, SIGHUP}) {
    SCOPED_TRACE(second);
    std::string filler;
    bool ended = false;
    const auto run = run_in_child(hang_up_with_standard_error_full, [&](pid_t child) {
      ASSERT_TRUE(comes_to_wait_for_standard_error(child)) << "the report never waited for standard error";
      if (second != 0) ::kill(child, second);
      // Within the 2 s wait when a second event came: it ended the run
      // at once.  Else a generous bound: the wait's own, or never.
      ended = ends_within(child, std::chrono::seconds(second != 0 ? 1 : 30));
    });
    EXPECT_TRUE(ended) << "the run did not end";
    EXPECT_TRUE(exited_with(run, 2)) << run.status;
    EXPECT_EQ(run.error_output.find("velk"), std::string::npos);
  }
}

// The event's wait for a blocked standard error lasts its whole 2 s, the
// last fraction of a second included: drained 1.5 s into the wait,
// standard error takes the line.
TEST(ConsoleEvents, AStandardErrorDrainedWithinTheBoundTakesTheLine) {
  VELK_SKIP_UNDER_EMULATOR("/proc/PID/syscall shows qemu-user's own system calls");
  const auto run = run_in_child(hang_up_with_standard_error_full, [&](pid_t child) {
    ASSERT_TRUE(comes_to_wait_for_standard_error(child)) << "the report never waited for standard error";
    // The wait began before it was seen: 1.5 s from here is at most
    // 1.5 s into it.  The drain starts when this returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  });
  EXPECT_TRUE(exited_with(run, 2)) << run.status;
  const std::string line = "velk: error (200): program aborting due to window-CLOSE event\r\n";
  ASSERT_GE(run.error_output.size(), line.size());
  EXPECT_EQ(run.error_output.substr(run.error_output.size() - line.size()), line);
}

// Once an event has claimed the end (on Windows, on a thread beside the
// program's), a console channel that its closing closed is not connected
// again to the standard handle: the statement's thread stops instead.
TEST(ConsoleEvents, AConsoleChannelIsNotConnectedOnceAnEventClaimedTheEnd) {
  VELK_SKIP_UNDER_EMULATOR("/proc/PID/syscall shows qemu-user's own system calls");
  for (const int number : {kConsoleInputChannel, kConsoleOutputChannel}) {
    SCOPED_TRACE(number);
    const auto run = run_in_child([number] {
      install_run_hooks();
      reset_channels_for_testing();
      claim_run_end(RunEnder::console_event);
      const pid_t statement_thread = ::gettid();
      std::thread([statement_thread] {
        for (int i = 0; i < 1000 && !waits_in(statement_thread, kPauseCall); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::_exit(waits_in(statement_thread, kPauseCall) ? 0 : 91);  // the statement's thread has stopped
      }).detach();
      statement_channel(number);
      ::_exit(90);
    });
    EXPECT_TRUE(exited_with(run, 0)) << "status " << run.status
                                     << " (90: connected again, 91: never stopped)";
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
        if (::write(ready.write_end(), "r", 1) != 1) ::_exit(92);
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
  EXPECT_TRUE(exited_with(run, 0)) << "status " << run.status
                                   << " (90: hung up at once, 91: never, 92: no ready byte)";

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
