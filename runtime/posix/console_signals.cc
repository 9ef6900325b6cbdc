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
#include <unistd.h>

#include <cerrno>

#include "runtime/platform.h"

namespace velk {
namespace {

// The mask of the thread that holds the events off, restored by the
// release.
sigset_t mask_before_hold;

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

int event_of_signal(int signal_number) {
  switch (signal_number) {
    case SIGINT: return 0;
    case SIGQUIT: return 1;
    case SIGHUP: return 2;
    default: return -1;
  }
}

int signal_of_event(int event) {
  switch (event) {
    case 0: return SIGINT;
    case 1: return SIGQUIT;
    default: return SIGHUP;
  }
}

void take_console_event(int signal_number) {
  const int saved_errno = errno;
  registered_handler(event_of_signal(signal_number));
  errno = saved_errno;  // the interrupted code may be about to look at it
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

void platform_hold_console_events() {
  const sigset_t signals = console_event_signals();
  ::pthread_sigmask(SIG_BLOCK, &signals, &mask_before_hold);
}

// A signal that came meanwhile is delivered before this returns.
void platform_release_console_events() { ::pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr); }

bool platform_console_hung_up() {
  return (stdin_was_terminal && terminal_hung_up(STDIN_FILENO)) ||
         (stdout_was_terminal && terminal_hung_up(STDOUT_FILENO));
}

void platform_raise_console_event_for_testing(int event) { ::raise(signal_of_event(event)); }

}  // namespace velk
