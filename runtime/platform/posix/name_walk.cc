// The walk from a name to its file, links judged (name_walk.h says why
// POSIX alone walks it).
#include "runtime/platform/posix/name_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace velk {
namespace {

// As many links as Linux follows in one name.
constexpr int kMostLinks = 40;

// What is left of the name to walk: the name itself, then the target of
// each link followed with the rest of the name after it.
char walked[PATH_MAX];
// A link's target, and the rest of the name after it, before it is walked.
char spliced[PATH_MAX];

bool others_may_write(const struct stat& folder) {
  return folder.st_uid != ::geteuid() || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool may_follow(const struct stat& link, const struct stat& folder) {
  return !others_may_write(folder) || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

SystemError status_of(int fd, struct stat& status) {
  return ::fstatat(fd, "", &status, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

}  // namespace

int open_in_folder(int folder, const char* name, int flags, unsigned mode) {
  int fd;
  while ((fd = ::openat(folder, name, flags | O_CLOEXEC, static_cast<mode_t>(mode))) < 0 && errno == EINTR) {
  }
  return fd;
}

NameWalk::NameWalk(const char* name) : folder_(AT_FDCWD) {
  const std::size_t length = std::strlen(name);
  if (length >= sizeof walked) {
    error_ = ENAMETOOLONG;
    return;
  }
  std::memcpy(walked, name, length + 1);
  error_ = enter(walked);
}

NameWalk::~NameWalk() {
  if (folder_ != AT_FDCWD) ::close(folder_);  // opened for the path alone: nothing to lose
}

// Moves the walk to the last component of the path at `at` (in `walked`),
// walking its folder part from the folder the walk stands in (from `/` for
// an absolute path), one component at a time.  A path that ends in a slash
// names the folder itself: the walk stands at its ".".
SystemError NameWalk::enter(char* at) {
  for (;;) {
    if (*at == '/') {
      const int root = open_in_folder(AT_FDCWD, "/", O_PATH | O_DIRECTORY);
      if (root < 0) return errno;
      if (folder_ != AT_FDCWD) ::close(folder_);
      folder_ = root;
      while (at[1] == '/') ++at;
      if (at[1] == '\0') {
        last_ = ".";
        return 0;
      }
      // The component after the root keeps its slash: "/tmp" names what
      // "tmp" names in the root folder, and an emulator that takes
      // absolute names into a folder of its own (qemu-user's -L) takes
      // this one as the system would, as it takes a whole path.
    }
    char* const slash = std::strchr(*at == '/' ? at + 1 : at, '/');
    if (slash == nullptr) {
      last_ = at;
      return 0;
    }
    *slash = '\0';
    char* next = slash + 1;
    while (*next == '/') ++next;
    // A component that is a link puts its target in the name's place, and
    // the walk goes on from the folder it stands in.
    bool linked = false;
    if (const SystemError error = step(at, linked); error != 0) return error;
    if (linked) {
      const std::size_t target = std::strlen(spliced);
      const std::size_t left = std::strlen(next);
      if (target + 1 + left >= sizeof spliced) return ENAMETOOLONG;
      spliced[target] = '/';
      std::memcpy(spliced + target + 1, next, left + 1);
      std::memcpy(walked, spliced, target + 1 + left + 1);
      at = walked;
      continue;
    }
    if (*next == '\0') {
      last_ = ".";
      return 0;
    }
    at = next;
  }
}

// Walks into the folder `component` of the walk's folder; where it is a
// link that may be followed, `linked` is set and its target is in
// `spliced`.  0, or the error.
SystemError NameWalk::step(const char* component, bool& linked) {
  const int fd = open_in_folder(folder_, component, O_PATH | O_NOFOLLOW);
  if (fd < 0) return errno;
  struct stat status = {};
  SystemError error = status_of(fd, status);
  if (error == 0) {
    if (S_ISLNK(status.st_mode)) {
      error = judge_link(fd, status);
      linked = error == 0;
    } else if (!S_ISDIR(status.st_mode)) {
      error = ENOTDIR;
    } else if (limited_ && status.st_uid != owner_ && status.st_uid != 0) {
      error = EACCES;
    } else {
      if (folder_ != AT_FDCWD) ::close(folder_);
      folder_ = fd;
      return 0;
    }
  }
  ::close(fd);  // opened for the path alone: nothing to lose
  return error;
}

// Judges the link open on `link` (as O_PATH) in the walk's folder, and
// reads its target into `spliced` where it may be followed.
SystemError NameWalk::judge_link(int link, const struct stat& link_status) {
  if (++links_met_ > kMostLinks) return ELOOP;
  struct stat folder_status = {};
  if (const SystemError error = status_of(folder_, folder_status); error != 0) return error;
  if (!may_follow(link_status, folder_status)) return EACCES;
  const uid_t owner = link_status.st_uid;
  if (limited_) {
    if (owner != owner_ && owner != 0) return EACCES;
  } else if (owner != ::geteuid() && owner != 0) {
    limited_ = true;
    owner_ = owner;
  }
  // An empty name reads the link that the descriptor holds.
  const ssize_t length = ::readlinkat(link, "", spliced, sizeof spliced);
  if (length < 0) return errno;
  if (static_cast<std::size_t>(length) == sizeof spliced) return ENAMETOOLONG;
  spliced[length] = '\0';
  return 0;
}

SystemError NameWalk::follow_link() {
  const int link = open_in_folder(folder_, last_, O_PATH | O_NOFOLLOW);
  if (link < 0) return errno;
  struct stat status = {};
  SystemError error = status_of(link, status);
  // Not a link: replaced since the open that met it, the caller looks again.
  if (error == 0 && S_ISLNK(status.st_mode)) error = judge_link(link, status);
  ::close(link);  // opened for the path alone: nothing to lose
  if (error != 0 || !S_ISLNK(status.st_mode)) return error;
  std::memcpy(walked, spliced, std::strlen(spliced) + 1);
  return enter(walked);
}

SystemError NameWalk::may_reach(const struct stat& file, bool created) const {
  return !limited_ || created || file.st_uid == owner_ ? 0 : EACCES;
}

SystemError NameWalk::may_create() const {
  if (!limited_) return 0;
  struct stat folder_status = {};
  if (const SystemError error = status_of(folder_, folder_status); error != 0) return error;
  return folder_status.st_uid == owner_ ? 0 : EACCES;
}

SystemError NameWalk::may_write_over(const struct stat& file) const {
  struct stat folder_status = {};
  if (const SystemError error = status_of(folder_, folder_status); error != 0) return error;
  const bool shared_sticky =
      (folder_status.st_mode & S_ISVTX) != 0 && (folder_status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  const bool guarded = S_ISREG(file.st_mode) || S_ISFIFO(file.st_mode);
  const bool whose = file.st_uid == ::geteuid() || file.st_uid == folder_status.st_uid;
  return shared_sticky && guarded && !whose ? EACCES : 0;
}

}  // namespace velk
