// The command line as POSIX programs take it.
#include "runtime/platform/platform.h"

namespace velk::real {

// --help is the one way.
const char* platform_usage_argument() { return nullptr; }

}  // namespace velk::real
