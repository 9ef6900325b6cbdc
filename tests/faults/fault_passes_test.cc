// The passes of the fault loops and where they leave IDX, up to the largest
// count (the last passes of a long loop are reached by skipping the others).
#include "faults/fault_passes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace velk {
namespace {

constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kSmallest = std::numeric_limits<std::int32_t>::min();

// Raising the largest index is a constant expression only where it has no
// signed overflow.
static_assert(raised_by_one(kLargest) == kSmallest);
static_assert(raised_by_one(-1) == 0 && raised_by_one(kSmallest) == kSmallest + 1);

struct PassesCase {
  std::int32_t count;
  std::int32_t skipped;              // passes skipped before those that are watched
  std::vector<std::int32_t> passes;  // IDX in each pass watched
  std::int32_t after;                // IDX after the loop
};

TEST(FaultPasses, OnePassPerFaultAndIdxPastTheLast) {
  const PassesCase cases[] = {
      {3, 0, {1, 2, 3}, 4},
      {1, 0, {1}, 2},
      {0, 0, {}, 1},
      {-1, 0, {}, 1},
      {kSmallest, 0, {}, 1},
      // The largest count whose end still fits.
      {kLargest - 1, kLargest - 3, {kLargest - 2, kLargest - 1}, kLargest},
      // The largest count: its last pass is at 2147483647, and the loop then
      // ends, with IDX one past it as a 32-bit register counts.
      {kLargest, kLargest - 3, {kLargest - 2, kLargest - 1, kLargest}, kSmallest},
      {kLargest, kLargest - 1, {kLargest}, kSmallest},
  };
  for (const PassesCase& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count) + ", " + std::to_string(c.skipped) + " skipped");
    std::int32_t idx = -777;
    std::vector<std::int32_t> seen;
    FaultPasses passes(idx, c.count);
    EXPECT_EQ(idx, 1);
    passes.skip_for_testing(c.skipped);
    // A loop that does not end is stopped once it has gone past the case.
    for (; passes.more() && seen.size() <= c.passes.size(); passes.next()) seen.push_back(idx);
    EXPECT_EQ(seen, c.passes);
    EXPECT_FALSE(passes.more());
    EXPECT_EQ(idx, c.after);
  }
}

}  // namespace
}  // namespace velk
