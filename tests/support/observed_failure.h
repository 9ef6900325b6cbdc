// Failures observed by tests and fuzz harnesses: in place of the severe
// end of the process, the reporter hands the failure over as an exception.
#pragma once

#include "runtime/channels/channel.h"
#include "tests/support/failure_observer.h"
#include "tests/support/testing_hooks.h"

namespace velk::test {

// The failure observer: throws the failure, so that the reporter never
// reaches the end of the process.
[[noreturn]] inline void throw_failure(const ObservedFailure& failure) { throw failure; }

// For its lifetime, failures are thrown and the channel table starts
// empty; afterwards the table is emptied again and the severe end is back.
// A member of a test fixture, or a local of a test.
class ObservedRun {
 public:
  ObservedRun() {
    reset_channels_for_testing();
    set_failure_observer(throw_failure);
  }
  ~ObservedRun() {
    set_failure_observer(nullptr);
    reset_channels_for_testing();
  }
  ObservedRun(const ObservedRun&) = delete;
  ObservedRun& operator=(const ObservedRun&) = delete;
};

// The failure that `call` reports; code 0 when it reports none.
template <typename Call>
ObservedFailure failure_of(Call&& call) {
  try {
    call();
  } catch (const ObservedFailure& failure) {
    return failure;
  }
  return {};
}

}  // namespace velk::test
