// Whether the test runs under an emulator: the arm64 build's tests run
// under qemu-user, whose launcher (cmake/arm64/qemu.sh) says so in
// VELK_EMULATED_BY.  A case that the emulator cannot host (its own
// descriptors, memory and threads count against the process's limits, its
// clone takes only a fork's or a thread's flags, /proc shows its own system
// calls) skips there and says why; CONTRIBUTING.md lists them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace velk::test {

inline bool under_emulator() { return std::getenv("VELK_EMULATED_BY") != nullptr; }

}  // namespace velk::test

// Skips the current test under the emulator, with the reason.
#define VELK_SKIP_UNDER_EMULATOR(reason) \
  if (::velk::test::under_emulator()) GTEST_SKIP() << "under the emulator: " << (reason)
