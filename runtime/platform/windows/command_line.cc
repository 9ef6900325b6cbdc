// The command line as Windows programs take it.
#include "runtime/platform/platform.h"

namespace velk::real {

const char* platform_usage_argument() { return "/?"; }

}  // namespace velk::real
