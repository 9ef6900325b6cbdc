// Work done apart from the process.  Windows has no fork: the work is done
// in place, by the calling thread.  A process may hold millions of handles,
// so the debug-information reader always has one.
#include "runtime/platform/platform.h"

namespace velk::real {

// Done in place, the work cannot be stopped: no time limit.
std::size_t platform_write_apart(ApartWriter writer, char* out, std::size_t capacity, unsigned) {
  return writer(out, capacity);
}

}  // namespace velk::real
