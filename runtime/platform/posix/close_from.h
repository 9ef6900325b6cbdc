// Closing every descriptor from a number up, for a child process that is
// to keep none of its parent's files but the standard ones.  POSIX only.
#pragma once

namespace velk {

// Closes the process's descriptors from `first` up.  With close_range
// (Linux 5.9) in one call; on an older kernel, which answers ENOSYS, one
// by one up to the process's hard limit on descriptors, above which none
// can be opened (one left open from before the limit was lowered stays).
void close_descriptors_from(int first);

}  // namespace velk
