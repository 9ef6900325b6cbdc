// The command line as Windows programs take it.
#include "runtime/platform/platform.h"

namespace velk {

const char* platform_usage_argument() { return "/?"; }

}  // namespace velk
