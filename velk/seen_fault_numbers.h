// The fault numbers that the table check has met, each with the line it was
// first met on.  Numbers from 0 to kDenseNumbers - 1, as tables mostly have
// them, index an array grown by doubling to the largest met, so that rows
// numbered in order touch it in order; any other number goes to a hash table
// with open addressing, grown by doubling.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velk {

class SeenFaultNumbers {
 public:
  SeenFaultNumbers() = default;
  SeenFaultNumbers(const SeenFaultNumbers&) = delete;
  SeenFaultNumbers& operator=(const SeenFaultNumbers&) = delete;
  ~SeenFaultNumbers();

  // The line `number` was first met on, or 0 when this is the first time
  // (`line`, at least 1, is then kept for it).  No memory for the table
  // ends the check (fail_check).
  std::int64_t first_line(std::int32_t number, std::int64_t line);

 private:
  struct Slot {
    std::int64_t line;  // 0: empty
    std::int32_t number;
  };
  static constexpr std::int32_t kDenseNumbers = std::int32_t{1} << 22;

  std::int64_t first_line_elsewhere(std::int32_t number, std::int64_t line);
  void grow();
  void grow_dense(std::int32_t number);

  std::int64_t* dense_ = nullptr;  // by number: the line, or 0
  std::size_t dense_size_ = 0;
  Slot* slots_ = nullptr;
  std::size_t capacity_ = 0;  // a power of two, or 0
  std::size_t used_ = 0;
};

}  // namespace velk
