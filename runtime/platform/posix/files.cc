// Opening files, their identities, their full paths and cutting them on
// POSIX.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "runtime/platform/platform.h"
#include "runtime/platform/posix/name_walk.h"

namespace velk::real {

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

// Opens the last component of the walk with `flags`, creating it when it
// is missing, without following a link there: the descriptor, or -1 with
// errno (ELOOP when a link is there).  `created` tells whether this open
// made the file.  A walk that a link has limited to what its owner owns
// creates only in that owner's folder, and only a file that was not there.
int open_or_create(const NameWalk& walk, int flags, bool& created) {
  created = false;
  if (!walk.limited()) return open_in_folder(walk.folder(), walk.last(), flags | O_CREAT | O_NOFOLLOW, 0666);
  for (;;) {
    const int fd = open_in_folder(walk.folder(), walk.last(), flags | O_NOFOLLOW);
    if (fd >= 0 || errno != ENOENT) return fd;
    if (const SystemError error = walk.may_create(); error != 0) {
      errno = error;
      return -1;
    }
    const int made = open_in_folder(walk.folder(), walk.last(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (made >= 0) {
      created = true;
      return made;
    }
    if (errno != EEXIST) return -1;
    // Made by another meanwhile: opened as it is, or refused.
  }
}

// Whether the file at the walk's last component, with `status`, may be
// used: one that the walk may not reach, or (for the run's sole writer,
// which writes it over) one in a shared sticky folder that belongs to
// another, is refused (EACCES).  `created` for a file this run made.
SystemError judge(const NameWalk& walk, const struct stat& status, bool created, FileSharing sharing) {
  if (const SystemError error = walk.may_reach(status, created); error != 0) return error;
  return sharing == FileSharing::sole_writer ? walk.may_write_over(status) : 0;
}

// Opens the last component of the walk as `access` asks, as open_or_create
// does.  The file is judged on the descriptor that the open gave, before a
// byte of it changes; a FIFO is judged before the open too, so that one
// that would be refused is not waited for.
int open_last_component(const NameWalk& walk, FileAccess access, FileSharing sharing) {
  // A named pipe is told before the open: an open for writing would make
  // the program one of its writers, if only for a moment (a writer waiting
  // for its reader would then write to nobody).  What was opened is looked
  // at again, in case the name changed in between.
  struct stat status = {};
  const bool pipe =
      ::fstatat(walk.folder(), walk.last(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISFIFO(status.st_mode);
  SystemError error = pipe ? judge(walk, status, false, sharing) : 0;
  const bool reads_pipe = access == FileAccess::read_write_unless_pipe && pipe;
  bool created = false;
  int fd = -1;
  if (error == 0) {
    fd = open_or_create(walk, access == FileAccess::read_only || reads_pipe ? O_RDONLY : O_RDWR, created);
    if (fd < 0) return fd;
    error = ::fstat(fd, &status) == 0 ? 0 : errno;
  }
  if (error == 0 && access == FileAccess::read_write_unless_pipe && !reads_pipe && S_ISFIFO(status.st_mode)) {
    ::close(fd);  // nothing was read or written through it
    fd = -1;
    if ((error = judge(walk, status, false, sharing)) == 0) {
      fd = open_or_create(walk, O_RDONLY, created);
      if (fd < 0) return fd;
      error = ::fstat(fd, &status) == 0 ? 0 : errno;
    }
  }
  if (error == 0) error = judge(walk, status, created, sharing);
  if (error == 0) return fd;
  if (fd >= 0) ::close(fd);  // nothing was read or written through it
  errno = error;
  return -1;
}

bool identity_of(const struct stat& status, FileIdentity& identity) {
  if (!S_ISREG(status.st_mode)) return false;
  identity.volume = static_cast<std::uint64_t>(status.st_dev);
  identity.file = static_cast<std::uint64_t>(status.st_ino);
  return true;
}

}  // namespace

SystemHandle platform_open(const char* name, FileAccess access, FileSharing sharing, SystemError& error) {
  NameWalk walk(name);
  error = walk.error();
  int fd = -1;
  while (error == 0 && (fd = open_last_component(walk, access, sharing)) < 0) {
    error = errno;
    if (error == ELOOP) error = walk.follow_link();
  }
  if (error != 0) return kNoSystemHandle;
  if (sharing == FileSharing::sole_writer) {
    if (const SystemError lock_error = lock_for_sole_writer(fd); lock_error != 0) {
      ::close(fd);  // nothing was written through it
      error = lock_error;
      return kNoSystemHandle;
    }
  }
  return fd;
}

SystemHandle platform_open_existing_for_reading(const char* name, bool& missing, SystemError& error) {
  missing = false;
  NameWalk walk(name);
  error = walk.error();
  while (error == 0) {
    const int fd = open_in_folder(walk.folder(), walk.last(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) {
      error = errno;
      if (error == ELOOP) {
        error = walk.follow_link();
        continue;
      }
      missing = error == ENOENT;
      return kNoSystemHandle;
    }
    struct stat status = {};
    error = ::fstat(fd, &status) == 0 ? walk.may_reach(status, false) : errno;
    // A folder opens for reading, but not as a run opens the table.
    if (error == 0 && S_ISDIR(status.st_mode)) error = EISDIR;
    if (error == 0) return fd;
    ::close(fd);  // nothing was read through it
  }
  return kNoSystemHandle;
}

bool platform_file_identity(SystemHandle handle, FileIdentity& identity) {
  struct stat status = {};
  return handle != kNoSystemHandle && ::fstat(static_cast<int>(handle), &status) == 0 &&
         identity_of(status, identity);
}

bool platform_name_identity(const char* name, FileIdentity& identity, SystemError& error) {
  NameWalk walk(name);
  error = walk.error();
  struct stat status = {};
  while (error == 0) {
    if (::fstatat(walk.folder(), walk.last(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      error = errno;
    } else if (S_ISLNK(status.st_mode)) {
      error = walk.follow_link();
    } else if (walk.may_reach(status, false) != 0) {
      error = EACCES;  // an open would refuse it
    } else {
      return identity_of(status, identity);
    }
  }
  // Where an open of the name would fail for want of a file to open, the
  // name reaches no file.
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case ELOOP:
    case ENAMETOOLONG: error = 0; break;
    default: break;
  }
  return false;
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

}  // namespace velk::real
