#include "velk/seen_fault_numbers.h"

#include <cstdlib>

#include "velk/check_output.h"

namespace velk {
namespace {

std::size_t slot_of(std::int32_t number, std::size_t capacity) {
  // Fibonacci hashing spreads runs of consecutive numbers.
  const std::uint64_t mixed = static_cast<std::uint32_t>(number) * 0x9E3779B97F4A7C15u;
  return static_cast<std::size_t>(mixed >> 32) & (capacity - 1);
}

}  // namespace

SeenFaultNumbers::~SeenFaultNumbers() { std::free(slots_); }

void SeenFaultNumbers::grow() {
  const std::size_t capacity = capacity_ == 0 ? 1024 : capacity_ * 2;
  auto* slots = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
  if (slots == nullptr) fail_check("no memory for the fault numbers");
  for (std::size_t i = 0; i < capacity_; ++i) {
    if (slots_[i].line == 0) continue;
    std::size_t at = slot_of(slots_[i].number, capacity);
    while (slots[at].line != 0) at = (at + 1) & (capacity - 1);
    slots[at] = slots_[i];
  }
  std::free(slots_);
  slots_ = slots;
  capacity_ = capacity;
}

std::int64_t SeenFaultNumbers::first_line(std::int32_t number, std::int64_t line) {
  if (2 * (used_ + 1) > capacity_) grow();
  std::size_t at = slot_of(number, capacity_);
  while (slots_[at].line != 0) {
    if (slots_[at].number == number) return slots_[at].line;
    at = (at + 1) & (capacity_ - 1);
  }
  slots_[at] = {line, number};
  ++used_;
  return 0;
}

}  // namespace velk
