// The command line as Windows programs take it.
#include "runtime/platform/platform.h"
#include "runtime/platform/real_platform.h"

namespace velk::real {

const char* platform_usage_argument() { return "/?"; }

}  // namespace velk::real
