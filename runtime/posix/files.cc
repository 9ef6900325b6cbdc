// Opening files, their full paths and cutting them on POSIX.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "runtime/platform.h"

namespace velk {

namespace {

// The sole writer holds an exclusive lock on the open file, taken right
// after the open and before anything changes it.  Readers take no lock and
// are never refused; another run's lock attempt fails at once.  On a
// network file system the lock reaches the server, so it also keeps out a
// run on another machine.  0, or the system's error.
SystemError lock_for_sole_writer(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

SystemHandle platform_open(const char* name, FileAccess access, FileSharing sharing, SystemError& error) {
  const int flags = (access == FileAccess::read_write ? O_RDWR : O_RDONLY) | O_CREAT | O_CLOEXEC;
  // Tried again when a signal interrupts it (a FIFO waits for its writer).
  int fd;
  while ((fd = ::open(name, flags, 0666)) < 0) {
    if (errno != EINTR) {
      error = errno;
      return kNoSystemHandle;
    }
  }
  if (sharing == FileSharing::sole_writer) {
    if (const SystemError lock_error = lock_for_sole_writer(fd); lock_error != 0) {
      ::close(fd);  // nothing was written through it
      error = lock_error;
      return kNoSystemHandle;
    }
  }
  error = 0;
  return fd;
}

bool platform_is_pipe_for_reading(const char* name) {
  struct stat status = {};
  return ::stat(name, &status) == 0 && S_ISFIFO(status.st_mode);
}

bool platform_access_refused(SystemError error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

OpenFailureKind platform_classify_open_error(SystemError error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return OpenFailureKind::not_found;
    case EMFILE:
    case ENFILE: return OpenFailureKind::too_many_open;
    case EACCES:
    case EPERM:
    case EROFS: return OpenFailureKind::access_denied;
    case ENODEV:
    case ENXIO: return OpenFailureKind::no_device;
    case EEXIST: return OpenFailureKind::exists;
    case ENAMETOOLONG:
    case EINVAL: return OpenFailureKind::bad_name;
    default: return OpenFailureKind::other;
  }
}

SystemError platform_truncate(SystemHandle handle) {
  while (::ftruncate(static_cast<int>(handle), 0) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

std::size_t platform_full_path(std::string_view name, std::size_t too_long, char* out, std::size_t capacity) {
  // Static, not on the stack: the program may run under a small stack limit,
  // and channels are opened one at a time on the one thread.
  static char directory[PATH_MAX];
  if (::getcwd(directory, sizeof directory) == nullptr) return 0;
  const std::string_view head(directory);
  const std::string_view separator = head.back() == '/' ? "" : "/";
  const std::size_t length = head.size() + separator.size() + name.size();
  if (length >= too_long || length > capacity) return 0;
  head.copy(out, head.size());
  separator.copy(out + head.size(), separator.size());
  name.copy(out + head.size() + separator.size(), name.size());
  return length;
}

}  // namespace velk
