// The most memory that one growing buffer may take (platform_memory_cap):
// no bound of its own on Windows, where memory is committed when it is
// allocated, so an allocation beyond what the system can back fails there
// and then.
#include <cstdint>

#include "runtime/platform/platform.h"

namespace velk::real {

std::size_t platform_memory_cap() { return SIZE_MAX; }

}  // namespace velk::real
