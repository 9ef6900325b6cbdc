// Work done apart from the process, in a child process: it has the same
// code at the same addresses and a copy of the stack to walk, so whatever
// befalls it there cannot take the parent down.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/platform/platform.h"
#include "runtime/platform/posix/close_from.h"
#include "runtime/platform/posix/descriptor_headroom.h"

namespace velk::real {
namespace {

// Milliseconds on a clock that only goes forward.
long long now_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for the helper, polling, as nothing else tells its end without a
// descriptor (the process may have none left) or a change to the signal
// dispositions.  True when it ended within `time_limit_ms` and did not
// fail; a helper still running then is killed and reaped.  Where the parent
// process ignores SIGCHLD, the system reaps the helper itself (ECHILD):
// what it wrote then tells, as a helper that fails writes no length.
bool helper_ended_in_time(pid_t helper, unsigned time_limit_ms) {
  const long long deadline = now_ms() + time_limit_ms;
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(helper, &status, WNOHANG);
    if (ended == helper) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ended < 0 && errno == ECHILD) return true;
    if (ended < 0 && errno != EINTR) return false;
    if (ended == 0 && now_ms() >= deadline) break;
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
  ::kill(helper, SIGKILL);
  while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace

std::size_t platform_write_apart(ApartWriter writer, char* out, std::size_t capacity,
                                 unsigned time_limit_ms) {
  // What the child writes comes back through shared memory.
  const std::size_t size = sizeof(std::size_t) + capacity;
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return 0;
  auto* length = static_cast<std::size_t*>(memory);
  char* text = static_cast<char*>(memory) + sizeof(std::size_t);
  *length = 0;

  const pid_t parent = ::getpid();
  const pid_t helper = ::fork();
  if (helper == 0) {
    // The helper serves this process alone: it is killed when the process
    // ends (a console event may end it meanwhile), so a helper that hangs
    // never outlives it, nor keeps its standard error open for a reader
    // waiting for the end.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
    // The child closes its own copies of the descriptors (the parent's
    // files stay open), so it has descriptors even when the process has no
    // more left.
    ::close(STDIN_FILENO);
    ::close(STDOUT_FILENO);
    close_descriptors_from(STDERR_FILENO + 1);
    make_descriptor_headroom();
    *length = writer(text, capacity);
    ::_exit(0);
  }
  std::size_t n = 0;
  if (helper > 0 && helper_ended_in_time(helper, time_limit_ms)) {
    n = std::min(*length, capacity);
    std::memcpy(out, text, n);
  }
  ::munmap(memory, size);
  return n;
}

}  // namespace velk::real
