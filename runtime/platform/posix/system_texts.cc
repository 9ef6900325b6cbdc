// The system's text for an error code on POSIX.
#include <string.h>

#include "runtime/platform/platform.h"

namespace velk::real {

std::string_view platform_system_text(SystemError error, char* buffer, std::size_t capacity) {
  // The GNU strerror_r returns the text, which may not be `buffer` itself.
  return ::strerror_r(error, buffer, capacity);
}

}  // namespace velk::real
