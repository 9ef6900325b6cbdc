// Descriptors kept free for the traceback (descriptor_headroom.h says why
// POSIX alone needs them).
#include "runtime/platform/posix/descriptor_headroom.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace velk {
namespace {

// The debug-information reader opens one file at a time, and only the
// program's (runtime/platform/posix/reader_view.h); a few spare are room enough.
constexpr rlim_t kSpareDescriptors = 8;

// 1 when a descriptor can be opened, 0 when the process's limit is reached,
// -1 when it cannot be had for another reason.
int probe_descriptor() {
  const int probe = ::open("/", O_PATH | O_CLOEXEC);
  if (probe >= 0) {
    ::close(probe);
    return 1;
  }
  return errno == EMFILE ? 0 : -1;
}

bool raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;

  const rlim_t wanted = limit.rlim_cur + kSpareDescriptors;
  if (limit.rlim_max == RLIM_INFINITY || wanted <= limit.rlim_max) {
    limit.rlim_cur = wanted;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
  }
  // Beyond the hard limit: a privileged process may raise both.
  const rlimit raised{wanted, wanted};
  if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return true;
  if (limit.rlim_cur == limit.rlim_max) return false;
  limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

}  // namespace

bool make_descriptor_headroom() {
  const int probe = probe_descriptor();
  return probe == 1 || (probe == 0 && raise_descriptor_limit());
}

}  // namespace velk
