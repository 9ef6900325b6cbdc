// Work done apart from the process, in a helper child: what it writes comes
// back; a helper that fails or hangs gives nothing, and is not left behind.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "runtime/platform/platform.h"
#include "tests/runtime/child_process.h"

namespace velk {
namespace {

using testing_support::exited_with;
using testing_support::killed_by;
using testing_support::run_in_child;

constexpr std::string_view kRows = "rows of the traceback\n";

std::size_t write_rows(char* out, std::size_t capacity) { return kRows.copy(out, capacity); }

std::size_t fail(char*, std::size_t) { ::_exit(3); }

std::size_t hang(char* out, std::size_t capacity) {
  kRows.copy(out, capacity);
  for (;;) ::pause();
}

TEST(WriteApart, GivesWhatTheHelperWroteOrNothingWhenItFailsOrHangs) {
  struct Case {
    const char* name;
    ApartWriter writer;
    std::string_view expected;
  };
  const Case cases[] = {
      {"writes", write_rows, kRows},
      {"fails", fail, ""},
      {"hangs", hang, ""},
  };
  // A parent that ignores SIGCHLD leaves the reaping of children to the
  // system.
  for (const bool sigchld_ignored : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (sigchld_ignored ? ", SIGCHLD ignored" : ""));
      // In a child of its own, so that a helper left behind is its child.
      const auto run = run_in_child([&c, sigchld_ignored] {
        if (sigchld_ignored) ::signal(SIGCHLD, SIG_IGN);
        char out[64];
        const std::size_t length = platform_write_apart(c.writer, out, sizeof out, 200);
        if (std::string_view(out, length) != c.expected) ::_exit(90);
        int status = 0;
        if (::waitpid(-1, &status, WNOHANG) != -1 || errno != ECHILD) ::_exit(91);
        ::_exit(0);
      });
      EXPECT_TRUE(exited_with(run, 0)) << "status " << run.status << " (90: wrong text, 91: helper left)";
    }
}

// A helper that outlives the process would keep its standard error open:
// a reader waiting for the end would wait with it.  The process here ends
// by the alarm signal that the helper, once at work on its rows, sends it.
std::size_t outlive(char*, std::size_t) {
  if (::kill(::getppid(), SIGALRM) != 0) ::_exit(5);
  ::sleep(3);
  constexpr std::string_view kLeft = "the helper outlived the process\n";
  if (::write(STDERR_FILENO, kLeft.data(), kLeft.size()) < 0) ::_exit(4);
  ::_exit(0);
}

TEST(WriteApart, TheHelperEndsWithTheProcess) {
  const auto run = run_in_child([] {
    char out[64];
    platform_write_apart(outlive, out, sizeof out, 60000);
    ::_exit(90);
  });
  EXPECT_TRUE(killed_by(run, SIGALRM)) << "status " << run.status;
  EXPECT_EQ(run.error_output, "");
}

}  // namespace
}  // namespace velk
