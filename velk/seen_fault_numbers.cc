#include "velk/seen_fault_numbers.h"

#include <algorithm>
#include <cstdlib>

#include "velk/check_output.h"

namespace velk {
namespace {

std::size_t slot_of(std::int32_t number, std::size_t capacity) {
  // Fibonacci hashing spreads runs of consecutive numbers.
  const std::uint64_t mixed = static_cast<std::uint32_t>(number) * 0x9E3779B97F4A7C15u;
  // The mask keeps the result below the capacity only because the capacity is a power of two.
  return static_cast<std::size_t>(mixed >> 32) & (capacity - 1);
}

}  // namespace

SeenFaultNumbers::~SeenFaultNumbers() {
  std::free(dense_);
  std::free(slots_);
}

void SeenFaultNumbers::grow_dense(std::int32_t number) {
  std::size_t size = dense_size_ == 0 ? 1024 : dense_size_;
  while (size <= static_cast<std::size_t>(number)) size *= 2;
  auto* grown = static_cast<std::int64_t*>(std::realloc(dense_, size * sizeof(std::int64_t)));
  if (grown == nullptr) fail_check("no memory for the fault numbers");
  // The new part must be zero, since zero means not met. Number 5000 on an empty array gives 8192
  // zeroed entries.
  std::fill(grown + dense_size_, grown + size, std::int64_t{0});
  dense_ = grown;
  dense_size_ = size;
}

void SeenFaultNumbers::grow() {
  const std::size_t capacity = capacity_ == 0 ? 1024 : capacity_ * 2;
  auto* slots = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
  if (slots == nullptr) fail_check("no memory for the fault numbers");
  for (std::size_t i = 0; i < capacity_; ++i) {
    if (slots_[i].line == 0) continue;
    // The slot depends on the capacity, so entries are placed anew instead of copied across.
    std::size_t at = slot_of(slots_[i].number, capacity);
    while (slots[at].line != 0) at = (at + 1) & (capacity - 1);
    slots[at] = slots_[i];
  }
  std::free(slots_);
  slots_ = slots;
  capacity_ = capacity;
}

std::int64_t SeenFaultNumbers::first_line(std::int32_t number, std::int64_t line) {
  if (number < 0 || number >= kDenseNumbers) return first_line_elsewhere(number, line);
  if (static_cast<std::size_t>(number) >= dense_size_) grow_dense(number);
  std::int64_t& seen = dense_[number];
  if (seen != 0) return seen;
  seen = line;
  return 0;
}

std::int64_t SeenFaultNumbers::first_line_elsewhere(std::int32_t number, std::int64_t line) {
  // At most half the slots fill, so a probe meets an empty one and ends: with 1024 slots, 512
  // numbers fit and the next call doubles the table.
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
