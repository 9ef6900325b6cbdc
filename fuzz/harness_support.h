// What the harnesses share: failures observed as exceptions instead of the
// end of the process, property checks that stop the fuzzer with a finding,
// and the reader's catalogue numbers.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "faults/run_state.h"
#include "runtime/failure/condition_code.h"
#include "tests/support/failure_observer.h"
#include "runtime/failure/report_condition.h"
#include "tests/support/observed_failure.h"
#include "tests/support/testing_hooks.h"

namespace velk::fuzz {

// RUN_STATE as the program starts, the table released: each input is
// loaded as by a run of its own.
inline void reset_run_state() {
  RUN_STATE.FAULTS.release_for_testing();
  RUN_STATE.NUM_FAULTS = 0;
  RUN_STATE.IDX = 0;
  RUN_STATE.SKIP_VALUE = 0.0f;
  RUN_STATE.PGA = 0.0f;
  RUN_STATE.PGA_MAX = 0.0f;
}

// Stops the run with a finding: libFuzzer keeps the input that got here.
[[noreturn]] inline void violated(const char* property, const char* file, int line) {
  std::fprintf(stderr, "property violated at %s:%d: %s\n", file, line, property);
  std::fflush(stderr);
  __builtin_trap();
}

#define VELK_REQUIRE(condition) \
  ((condition) ? static_cast<void>(0) : ::velk::fuzz::violated(#condition, __FILE__, __LINE__))

// The reporter throws each failure in place of the severe end, before
// anything would end the process: the harness gets it back.
inline void observe_failures() { set_failure_observer(test::throw_failure); }

// The severe conditions a read may end with: end of input, syntax,
// conversion, a failing system read, a record that cannot grow, no memory
// for the value buffer.
inline bool is_read_failure(CONDITION_CODE code) {
  if (severity_of(code) != Severity::severe) return false;
  switch (static_cast<Message>(message_number_of(code))) {
    case Message::end_of_file:
    case Message::syntax_error:
    case Message::conversion_error:
    case Message::read_error:
    case Message::record_too_long:
    case Message::no_virtual_memory: return code == severe(static_cast<Message>(message_number_of(code)));
    default: return false;
  }
}

// A failure from a read of `channel` named `name`: one of the reader's
// numbers, naming that channel.  Only the value buffer's 41 names none.
inline void require_read_failure_of(const ObservedFailure& failure, int channel, const char* name) {
  VELK_REQUIRE(is_read_failure(failure.code));
  if (failure.code == severe(Message::no_virtual_memory)) {
    VELK_REQUIRE(!failure.names_channel);
    return;
  }
  VELK_REQUIRE(failure.names_channel);
  VELK_REQUIRE(failure.channel == channel);
  VELK_REQUIRE(failure.channel_name == name);
}

// Writes all the bytes to `fd`; a harness cannot go on without them.
inline void write_all(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
}

// An in-memory file holding the bytes, positioned at its start.
inline int memory_file(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("velk_fuzz_input", 0);
  if (fd < 0) std::abort();
  write_all(fd, data, size);
  if (::lseek(fd, 0, SEEK_SET) != 0) std::abort();
  return fd;
}

}  // namespace velk::fuzz
