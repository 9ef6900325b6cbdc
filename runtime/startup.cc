#include "runtime/startup.h"

#include <fcntl.h>
#include <fenv.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/channel.h"
#include "runtime/console_events.h"
#include "runtime/report_condition.h"

namespace velk {
namespace {

void set_floating_point_environment() {
  ::fesetround(FE_TONEAREST);
  fedisableexcept(FE_ALL_EXCEPT);
}

// A standard descriptor that is closed at start-up keeps its place with a
// descriptor on which read and write fail with EBADF, as on a closed one:
// otherwise the first file the program opens would take its place, and
// console records would go into the result file.
void keep_standard_descriptor(int fd, int console_channel, const char* console_name) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  // The lower descriptors are all open by now, so this one comes next.
  const int placeholder = ::open("/", O_PATH | O_CLOEXEC);
  if (placeholder < 0) {
    report_with_system_text(severe(Message::open_failure), errno, {console_channel, console_name});
  }
  if (placeholder != fd) {
    ::dup2(placeholder, fd);
    ::close(placeholder);
  }
}

}  // namespace

void start_up() {
  set_floating_point_environment();
  keep_standard_descriptor(STDIN_FILENO, kConsoleInputChannel, "CONIN$");
  keep_standard_descriptor(STDOUT_FILENO, kConsoleOutputChannel, "CONOUT$");
  // Standard error is not a channel; a report about it goes nowhere anyway.
  keep_standard_descriptor(STDERR_FILENO, kConsoleOutputChannel, "CONOUT$");
  register_console_event_handler();
}

}  // namespace velk
