// The fault numbers that the table check has met, each with the line it was
// first met on: a hash table with open addressing, grown by doubling, so
// that a table of a million rows costs one probe or two per row.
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
  void grow();

  Slot* slots_ = nullptr;
  std::size_t capacity_ = 0;  // a power of two, or 0
  std::size_t used_ = 0;
};

}  // namespace velk
