// The most room that a channel's record buffer may take.  A record that
// never ends (a device that gives bytes without end, a pipe fed for ever,
// a large file without a line feed) stops there, with the same report as a
// record for which the system has no memory left.
#pragma once

#include <cstddef>

namespace velk {

// Set at start-up from platform_memory_cap (tests set it small); until it
// is set, SIZE_MAX: no bound.
void set_record_capacity_cap(std::size_t bytes);
std::size_t record_capacity_cap();

}  // namespace velk
