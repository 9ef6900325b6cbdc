// Closing every descriptor from a number up: with close_range, and on a
// kernel without it (made to answer ENOSYS here by a seccomp filter), one by
// one up to the hard limit, a descriptor above the soft limit included.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "runtime/platform/posix/close_from.h"
#include "tests/runtime/child_process.h"
#include "tests/support/emulator.h"

namespace velk {
namespace {

using testing_support::exited_with;
using testing_support::run_in_child;

#if defined(__x86_64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#endif

// Makes close_range answer ENOSYS from here on, as before Linux 5.9.
bool without_close_range() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

bool is_open(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF; }

void say(const std::string& text) {
  const std::string line = text + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

TEST(CloseDescriptorsFrom, ClosesEveryOneFromTheFirstUpWithOrWithoutCloseRange) {
  for (const bool old_kernel : {false, true}) {
    SCOPED_TRACE(old_kernel ? "without close_range" : "with close_range");
    // Under the emulator the case with close_range runs, and the last one skips.
    if (old_kernel) VELK_SKIP_UNDER_EMULATOR("qemu-user does not apply a program's seccomp filter");
    const auto run = run_in_child([old_kernel] {
      // Descriptors 3 (to stay), 4, 5, one at 64, and one at the top of the hard
      // limit, which the soft limit is then lowered below.
      rlimit limit{};
      if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max == RLIM_INFINITY) ::_exit(2);
      limit.rlim_cur = limit.rlim_max;
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(2);
      const int top = static_cast<int>(limit.rlim_max - 1);
      const int file = ::open("/dev/null", O_RDONLY);
      if (file < 0 || ::dup2(file, 3) != 3 || ::dup2(file, 4) != 4 || ::dup2(file, 5) != 5 ||
          ::dup2(file, 64) != 64 || ::dup2(file, top) != top) {
        ::_exit(2);
      }
      limit.rlim_cur = 32;
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(2);
      if (old_kernel && !without_close_range()) ::_exit(2);
      close_descriptors_from(4);
      bool right = true;
      for (const int descriptor : {0, 1, 2, 3}) {
        if (!is_open(descriptor)) {
          say("descriptor " + std::to_string(descriptor) + " was closed");
          right = false;
        }
      }
      for (const int descriptor : {4, 5, 64, top}) {
        if (is_open(descriptor)) {
          say("descriptor " + std::to_string(descriptor) + " is still open");
          right = false;
        }
      }
      ::_exit(right ? 0 : 1);
    });
    EXPECT_TRUE(exited_with(run, 0)) << "status " << run.status;
    EXPECT_EQ(run.error_output, "");
  }
}

}  // namespace
}  // namespace velk
