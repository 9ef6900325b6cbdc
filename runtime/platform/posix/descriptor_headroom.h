// Descriptors for the traceback.  Reading the program's debug information
// needs a few descriptors of its own, and the failure being reported may be
// that there are none left ("too many open files").  POSIX only: there a
// process's descriptors are few (RLIMIT_NOFILE) and the lowest free number
// is the one a new file gets; a Windows process may hold millions of
// handles, so the reader always has one (windows/write_apart.cc).
#pragma once

namespace velk {

// When the process cannot open another descriptor because its soft limit
// is reached, raises the limit by a few: within the hard limit, or with it
// where the process may raise that too.  Returns whether a descriptor can
// now be opened (false also when the limit could not be raised).
bool make_descriptor_headroom();

}  // namespace velk
