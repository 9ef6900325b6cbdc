/*
 * Holds the redirect that keeps a failed read's message.
 */
#include "faults/read_failure.h"

namespace velk {

ReadRedirect* read_redirect = nullptr;

// Needs a non-null redirect, which fail_read checks first.
void keep_read_failure(Message number) { read_redirect->keep(number); }

}  // namespace velk
