// The standard handles at the end of the run.
#include "runtime/platform/platform.h"

namespace velk {

// Not closed: a standard handle may be none at all (NULL, or
// INVALID_HANDLE_VALUE, which CloseHandle takes for the process itself),
// the same handle for input and output (one duplex pipe), or the handle of
// standard error, which a report may still need.  Nothing is buffered, so
// closing has nothing to complete; the end of the process releases them.
SystemError platform_let_go_standard_handle(SystemHandle) { return 0; }

}  // namespace velk
