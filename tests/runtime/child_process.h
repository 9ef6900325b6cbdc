// Runs a piece of a test in a child process, for behaviour that ends the
// process (a severe report, a console event) or changes it for good (signal
// masks, descriptors, limits).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

namespace velk::testing_support {

struct ChildRun {
  int status = 0;            // as waitpid reports it
  std::string error_output;  // everything the child wrote to standard error
};

// Forks; the child runs `body` with standard error on a pipe and ends with
// status 0 if `body` returns.  `after_fork`, if given, runs in the parent
// once the child exists (to deliver events to it), with the child's pid.
inline ChildRun run_in_child(const std::function<void()>& body,
                             const std::function<void(pid_t)>& after_fork = {}) {
  int err[2];
  if (::pipe(err) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(err[0]);
    ::dup2(err[1], STDERR_FILENO);
    ::close(err[1]);
    body();
    ::_exit(0);
  }
  ::close(err[1]);
  if (after_fork) after_fork(child);
  ChildRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(err[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.error_output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(err[0]);
  while (::waitpid(child, &run.status, 0) < 0 && errno == EINTR) {
  }
  return run;
}

inline bool exited_with(const ChildRun& run, int code) {
  return WIFEXITED(run.status) && WEXITSTATUS(run.status) == code;
}

inline bool killed_by(const ChildRun& run, int signal_number) {
  return WIFSIGNALED(run.status) && WTERMSIG(run.status) == signal_number;
}

}  // namespace velk::testing_support
