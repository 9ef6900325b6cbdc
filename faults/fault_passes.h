// The passes of a loop over the fault table (the load's, and BOORE's): one
// pass per fault, with IDX naming the fault of the pass.
//
//   for (FaultPasses passes(s.IDX, s.NUM_FAULTS); passes.more(); passes.next()) {
//     ... s.FAULTS(s.IDX) ...
//   }
//
// The number of passes is fixed when the loop starts, and they are counted
// apart from IDX, down to none left, so that no count can overflow the
// counter.  IDX is raised by one after each pass as a 32-bit register
// counts: after the pass at 2147483647, the largest count, it holds
// -2147483648, an index that no table has (doc/design.md).
#pragma once

#include <algorithm>
#include <cstdint>

namespace velk {

// `index` + 1 in 32-bit two's complement: 2147483647 is followed by
// -2147483648.
constexpr std::int32_t raised_by_one(std::int32_t index) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(index) + 1u);
}

class FaultPasses {
 public:
  // Sets `idx` to 1 and makes `count` passes, none when it is 0 or less.
  // `idx` is referred to until the loop ends.
  FaultPasses(std::int32_t& idx, std::int32_t count) : idx_(idx), left_(count > 0 ? count : 0) { idx_ = 1; }

  bool more() const { return left_ > 0; }

  // Ends a pass: raises `idx` by one.  Requires more().
  void next() {
    --left_;
    idx_ = raised_by_one(idx_);
  }

  // Tests only: goes on as though the next `passes` passes (0 or more, at
  // most those left) had been made.
  void skip_for_testing(std::int32_t passes) {
    const std::int32_t skipped = std::min(passes, left_);
    left_ -= skipped;
    idx_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(idx_) + static_cast<std::uint32_t>(skipped));
  }

 private:
  std::int32_t& idx_;
  std::int32_t left_;
};

}  // namespace velk
