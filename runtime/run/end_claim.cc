#include "runtime/run/end_claim.h"

#include <atomic>

#include "runtime/channels/console_input_give_back.h"
#include "runtime/platform/platform.h"

namespace velk {
namespace {

// Read and claimed by a signal handler in the middle of whatever it
// interrupted: lock-free atomics.
enum class Claim { nobody, program, console_event };
std::atomic<Claim> claim{Claim::nobody};
static_assert(std::atomic<Claim>::is_always_lock_free);

// The first to take it ends the process; a second event ends it at once
// with the first one's status.
std::atomic<int> process_ender{kNobodyEnds};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

bool claim_run_end(RunEnder ender) {
  Claim nobody = Claim::nobody;
  if (!claim.compare_exchange_strong(nobody,
                                     ender == RunEnder::program ? Claim::program : Claim::console_event)) {
    return false;
  }
  give_back_console_input();
  return true;
}

bool console_event_ends_run() { return process_ender.load() >= 0 || claim.load() == Claim::console_event; }

void claim_run_end_for_program() {
  claim_run_end(RunEnder::program);
  if (console_event_ends_run()) platform_park();
}

int take_process_end(int ender) {
  int nobody = kNobodyEnds;
  process_ender.compare_exchange_strong(nobody, ender);
  return nobody;
}

}  // namespace velk
