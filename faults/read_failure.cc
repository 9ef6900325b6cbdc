#include "faults/read_failure.h"

namespace velk {

ReadRedirect* read_redirect = nullptr;

}  // namespace velk
