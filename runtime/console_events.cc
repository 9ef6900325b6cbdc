#include "runtime/console_events.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/report_condition.h"
#include "runtime/run_end.h"

namespace velk {
namespace {

// Written once at start-up, before any event is taken.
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
    case SIGINT: return control_c;
    case SIGQUIT: return control_break;
    case SIGHUP: return window_close;
    default: return -1;
  }
}

const char* word_of_event(int event) {
  switch (event) {
    case control_c: return "control-C";
    case control_break: return "control-BREAK";
    case window_close: return "window-CLOSE";
    default: return nullptr;
  }
}

void take_console_event(int signal_number) {
  const int saved_errno = errno;
  ON_CONSOLE_EVENT(event_of_signal(signal_number));
  errno = saved_errno;  // the interrupted code may be about to look at it
}

// Takes `signal_number` with the handler, unless the parent process set it
// to be ignored.  While the handler runs, the other events wait, so a second
// key cannot interrupt the first one's report.
void take_signal(int signal_number) {
  struct sigaction current {};
  ::sigaction(signal_number, nullptr, &current);
  if (current.sa_handler == SIG_IGN) return;
  struct sigaction handler {};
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

void register_console_event_handler() {
  stdin_was_terminal = ::isatty(STDIN_FILENO) == 1;
  stdout_was_terminal = ::isatty(STDOUT_FILENO) == 1;

  struct sigaction ignore {};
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

bool ON_CONSOLE_EVENT(int event) {
  const char* word = word_of_event(event);
  if (word == nullptr) return false;

  // A control-C run ends as one killed by the interrupt, which is how its
  // parent tells an aborted run from a successful one.
  const int signal_number = event == control_c ? SIGINT : 0;
  // The program's own end (a severe failure, or the main routine's return)
  // is under way and may be blocked, on a full standard error for one: the
  // event ends the process at once, without a report of its own.
  if (!claim_run_end(RunEnder::console_event)) end_process_now(event, signal_number);
  REPORT_CONDITION(make_code(Severity::error, Message::console_event_abort), {word});
  end_run(event, signal_number);
}

bool console_hung_up() {
  return (stdin_was_terminal && terminal_hung_up(STDIN_FILENO)) ||
         (stdout_was_terminal && terminal_hung_up(STDOUT_FILENO));
}

}  // namespace velk
