// Console events on POSIX: the interrupt key (SIGINT) is event 0,
// "control-C"; the quit key (SIGQUIT) takes the place of the break key as
// event 1, "control-BREAK"; a hang-up of the terminal (SIGHUP) takes the
// place of closing the console window as event 2, "window-CLOSE".  The
// handler runs as the signal's handler, on the program's one thread, in the
// middle of whatever it was doing.  A signal that the parent process set to
// be ignored (as nohup does) stays ignored.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

#include "runtime/platform/platform.h"
#include "runtime/platform/posix/event_wait.h"

namespace velk::real {
namespace {

// The hold costs no system call, as every record written to the result
// file takes one: while it lasts, the handler keeps the event's signal here
// and returns, and the release takes it.  Whichever of the two exchanges it
// out takes it, so an event that comes as the hold ends is taken once.
std::atomic<bool> events_held{false};
std::atomic<int> held_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Written once at start-up, before any event is taken.
ConsoleEventHandler registered_handler = nullptr;
bool stdin_was_terminal = false;
bool stdout_was_terminal = false;

sigset_t console_event_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGQUIT);
  sigaddset(&signals, SIGHUP);
  return signals;
}

// The calling thread's mask with the console signals taken out: the mask
// of a wait that lets the events in.  sigprocmask, as it is safe in a
// signal handler (on Linux it is the calling thread's mask).
sigset_t mask_letting_events_in() {
  sigset_t mask;
  ::sigprocmask(SIG_SETMASK, nullptr, &mask);
  sigdelset(&mask, SIGINT);
  sigdelset(&mask, SIGQUIT);
  sigdelset(&mask, SIGHUP);
  return mask;
}

int wait_for_standard_error(const timespec* timeout) {
  return wait_letting_events_in(STDERR_FILENO, POLLOUT, timeout);
}

// `deadline` less the time now, or false when it has passed.
bool time_left(const timespec& deadline, timespec& left) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  left.tv_sec = deadline.tv_sec - now.tv_sec;
  left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
  if (left.tv_nsec < 0) {
    left.tv_nsec += 1000000000L;
    --left.tv_sec;
  }
  return left.tv_sec >= 0 && (left.tv_sec > 0 || left.tv_nsec > 0);
}

int event_of_signal(int signal_number) {
  switch (signal_number) {
    case SIGINT: return 0;
    case SIGQUIT: return 1;
    case SIGHUP: return 2;
    default: return -1;
  }
}

void take_console_event(int signal_number) {
  const int saved_errno = errno;
  if (events_held.load()) {
    int none = 0;
    held_signal.compare_exchange_strong(none, signal_number);
    // Released meanwhile: the release may have looked before the store.
    if (events_held.load() || (signal_number = held_signal.exchange(0)) == 0) {
      errno = saved_errno;
      return;
    }
  }
  registered_handler(event_of_signal(signal_number));
  errno = saved_errno;  // the interrupted code may be about to look at it
}

// Takes an event that came while the events were held off: its signal
// again, now that the handler acts on it.
void take_held_event() {
  if (held_signal.load() == 0) return;  // as nearly always: no exchange then
  if (const int signal_number = held_signal.exchange(0); signal_number != 0) ::raise(signal_number);
}

// Takes `signal_number` with the handler, unless the parent process set it
// to be ignored.  While the handler runs, the other events wait, so a second
// key cannot interrupt the first one's report.
void take_signal(int signal_number) {
  struct sigaction current = {};
  ::sigaction(signal_number, nullptr, &current);
  if (current.sa_handler == SIG_IGN) return;
  struct sigaction handler = {};
  handler.sa_handler = take_console_event;
  handler.sa_mask = console_event_signals();
  handler.sa_flags = SA_RESTART;
  ::sigaction(signal_number, &handler, nullptr);
}

// A terminal that has hung up fails its control requests with EIO; the
// other end of a pseudo-terminal closing shows as POLLHUP a moment before
// the hang-up itself is complete.
bool terminal_hung_up(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0 && errno == EIO) return true;
  pollfd state{fd, 0, 0};
  return ::poll(&state, 1, 0) == 1 && (state.revents & POLLHUP) != 0;
}

}  // namespace

void platform_register_console_events(ConsoleEventHandler handler) {
  registered_handler = handler;
  stdin_was_terminal = ::isatty(STDIN_FILENO) == 1;
  stdout_was_terminal = ::isatty(STDOUT_FILENO) == 1;

  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  // Like SIGPIPE, a write beyond the file-size limit is a failed write
  // (EFBIG), reported, not a silent death.
  ::sigaction(SIGXFSZ, &ignore, nullptr);

  take_signal(SIGINT);
  take_signal(SIGQUIT);
  take_signal(SIGHUP);
}

bool console_events_held() { return events_held.load(); }

// In a console event's handler the console signals are blocked (sa_mask):
// the wait's mask lets them in.  Outside one, a hold is lifted for the wait.
// A descriptor that is ready already is not waited for: as ppoll, which
// lets no blocked signal in when it returns at once, the held events stay
// held (a hung-up terminal's SIGHUP, say, while the hand-over writes the
// event's own line).
int wait_letting_events_in(int fd, short events, const timespec* timeout) {
  pollfd ready_now{fd, events, 0};
  if (const int ready = ::poll(&ready_now, 1, 0); ready != 0) return ready;
  const bool held = events_held.exchange(false);
  if (held) take_held_event();
  const sigset_t let_in = mask_letting_events_in();
  pollfd wanted{fd, events, 0};
  const int ready = ::ppoll(&wanted, 1, timeout, &let_in);
  const int error = errno;
  if (held) events_held.store(true);
  errno = error;
  return ready;
}

void platform_hold_console_events() { events_held.store(true); }

// A signal that came meanwhile is acted on before this returns.
void platform_release_console_events() {
  events_held.store(false);
  take_held_event();
}

// A piece is written whole to a pipe that polls writable.
static_assert(kStandardErrorPiece <= PIPE_BUF);

void platform_wait_for_standard_error() {
  while (wait_for_standard_error(nullptr) < 0 && errno == EINTR) {
  }
}

// Each piece waits for standard error to poll writable first, so that its
// write does not block: a pipe or FIFO then takes a piece of at most
// PIPE_BUF bytes whole; a regular file or a block device never waits for a
// reader; a socket that polls writable has room for a few kilobytes; a
// terminal polls writable only while it has room (not while it is stopped,
// nor while nobody reads a pseudo-terminal's other end).  Only a terminal
// that has room for less than the piece can still hold its write up, and a
// second event then ends the run at once.
void platform_write_standard_error_within(const char* bytes, std::size_t length, unsigned limit_ms) {
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(limit_ms / 1000);
  deadline.tv_nsec += static_cast<long>(limit_ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_nsec -= 1000000000L;
    ++deadline.tv_sec;
  }
  timespec left{};
  while (length > 0 && time_left(deadline, left)) {
    const int ready = wait_for_standard_error(&left);
    if (ready == 0) return;  // standard error took nothing within the limit
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    const ssize_t count = ::write(STDERR_FILENO, bytes, std::min(length, kStandardErrorPiece));
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return;  // standard error itself fails: nowhere left to tell
    }
    if (count == 0) return;
    bytes += count;
    length -= static_cast<std::size_t>(count);
  }
}

bool platform_console_hung_up() {
  return (stdin_was_terminal && terminal_hung_up(STDIN_FILENO)) ||
         (stdout_was_terminal && terminal_hung_up(STDOUT_FILENO));
}

bool platform_control_c_disabled() { return false; }

}  // namespace velk::real
