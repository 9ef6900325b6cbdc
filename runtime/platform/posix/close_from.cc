// Closing every descriptor from a number up (close_from.h).
#include "runtime/platform/posix/close_from.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace velk {

void close_descriptors_from(int first) {
  if (::close_range(static_cast<unsigned>(first), ~0u, 0) == 0 || errno != ENOSYS) return;
  // A million descriptors close in a few tenths of a second: within the
  // time the helper has.  A number that is not open gives EBADF, one that
  // is closes whatever close says (EINTR and EIO included), so nothing is
  // retried.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t end = limit.rlim_max == RLIM_INFINITY ? limit.rlim_cur : limit.rlim_max;
  for (rlim_t descriptor = static_cast<rlim_t>(first); descriptor < end; ++descriptor) {
    ::close(static_cast<int>(descriptor));
  }
}

}  // namespace velk
