// Waiting for a descriptor that is in non-blocking mode.  A parent process
// may hand the program a non-blocking pipe or terminal; a read or write on
// it that would block fails with EAGAIN (or EWOULDBLOCK), which only means
// "not yet".  The callers try the call first and wait only after EAGAIN, so
// a blocking descriptor costs nothing extra.  POSIX only: the Windows build
// reads and writes its handles with calls that wait (windows/streams.cc).
#pragma once

#include <poll.h>

#include <cerrno>

namespace velk {

// True for the errors that mean the descriptor is not ready yet.
inline bool is_not_ready(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT), or reports an
// error or hang-up, which the retried call then meets.  False, with errno
// set, when the wait itself fails.  Safe in a signal handler.
inline bool wait_until_ready(int fd, short events) {
  pollfd wanted{fd, events, 0};
  for (;;) {
    if (::poll(&wanted, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace velk
