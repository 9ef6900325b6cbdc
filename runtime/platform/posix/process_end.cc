// The end of the process, yielding, and the floating-point environment on
// POSIX.
#include <fenv.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include "runtime/platform/platform.h"

namespace velk::real {

// Only the low 8 bits of a status reach the parent.
void platform_exit(std::uint32_t status) { ::_exit(static_cast<int>(status & 0xFFu)); }

void platform_end_for_console_event(int event) {
  if (event == 0) {
    // A control-C run ends as one killed by the interrupt, which is how its
    // parent tells an aborted run from a successful one.  The signal's
    // default action ends the process; it is blocked while its own handler
    // runs, so it is let through first.
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(SIGINT, &default_action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGINT);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(SIGINT);
  }
  ::_exit(event);
}

void platform_yield() { ::sched_yield(); }

void platform_park() {
  for (;;) ::pause();
}

void platform_set_floating_point_environment() {
  ::fesetround(FE_TONEAREST);
  fedisableexcept(FE_ALL_EXCEPT);
}

}  // namespace velk::real
