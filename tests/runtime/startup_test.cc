#include "runtime/run/startup.h"

#include <fcntl.h>
#include <fenv.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/runtime/child_process.h"

namespace velk {
namespace {

using testing_support::exited_with;
using testing_support::run_in_child;

bool fails_with_bad_descriptor(ssize_t result) { return result == -1 && errno == EBADF; }

// Standard input and output closed when the program starts: they stay
// "closed" to every read and write, and no file the program opens takes
// their places.  Each failed check ends the child with its own status.
TEST(StartUp, ClosedStandardDescriptorsKeepTheirPlaces) {
  const auto run = run_in_child([] {
    ::close(STDIN_FILENO);
    ::close(STDOUT_FILENO);
    start_up({});
    char byte = 'x';
    if (!fails_with_bad_descriptor(::read(STDIN_FILENO, &byte, 1))) ::_exit(10);
    if (!fails_with_bad_descriptor(::write(STDOUT_FILENO, &byte, 1))) ::_exit(11);
    if (::open("/dev/null", O_RDWR) <= STDERR_FILENO) ::_exit(12);
    ::_exit(0);
  });
  EXPECT_TRUE(exited_with(run, 0)) << run.status;
  EXPECT_EQ(run.error_output, "");
}

TEST(StartUp, OpenStandardDescriptorsAreLeftAsTheyAre) {
  const auto run = run_in_child([] {
    const int input = ::open("/dev/zero", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) != STDIN_FILENO) ::_exit(90);
    start_up({});
    char byte = 'x';
    if (::read(STDIN_FILENO, &byte, 1) != 1 || byte != 0) ::_exit(10);
    ::_exit(0);
  });
  EXPECT_TRUE(exited_with(run, 0)) << run.status;
}

TEST(StartUp, RoundsToNearestAndMasksEveryFloatingPointException) {
  const auto run = run_in_child([] {
    fesetround(FE_UPWARD);
    feenableexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
    start_up({});
    if (fegetround() != FE_TONEAREST) ::_exit(10);
    if (fegetexcept() != 0) ::_exit(11);
    volatile double zero = 0.0;
    volatile double quotient = 1.0 / zero;  // would trap if unmasked
    ::_exit(quotient > 0.0 ? 0 : 12);
  });
  EXPECT_TRUE(exited_with(run, 0)) << run.status;
}

}  // namespace
}  // namespace velk
