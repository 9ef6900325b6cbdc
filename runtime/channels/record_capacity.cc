#include "runtime/channels/record_capacity.h"

#include <cstdint>

namespace velk {
namespace {

// Set before any other thread runs, and read by the main thread alone.
std::size_t cap = SIZE_MAX;

}  // namespace

void set_record_capacity_cap(std::size_t bytes) { cap = bytes; }

std::size_t record_capacity_cap() { return cap; }

}  // namespace velk
