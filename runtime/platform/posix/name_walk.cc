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

// The name being walked, then the target of each link followed.
char walked[PATH_MAX];

bool others_may_write(const struct stat& folder) {
  return folder.st_uid != ::geteuid() || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool may_follow(const struct stat& link, const struct stat& folder) {
  return !others_may_write(folder) || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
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

// Moves the walk to the last component of `path` (in `walked`), in the
// folder that the part before its last slash names, relative to the folder
// the walk stands in (an absolute path ignores it).  A plain name stays in
// the same folder; a path that ends in a slash names the folder itself.
SystemError NameWalk::enter(char* path) {
  char* const slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    last_ = path;
    return 0;
  }
  last_ = slash[1] == '\0' ? "." : slash + 1;
  const char* folder_name = "/";
  if (slash != path) {
    *slash = '\0';
    folder_name = path;
  }
  const int folder = open_in_folder(folder_, folder_name, O_PATH | O_DIRECTORY);
  if (folder < 0) return errno;
  if (folder_ != AT_FDCWD) ::close(folder_);
  folder_ = folder;
  return 0;
}

SystemError NameWalk::follow_link() {
  if (++links_met_ > kMostLinks) return ELOOP;
  const int link = open_in_folder(folder_, last_, O_PATH | O_NOFOLLOW);
  if (link < 0) return errno;
  struct stat link_status = {};
  struct stat folder_status = {};
  SystemError error = 0;
  if (::fstat(link, &link_status) != 0 || ::fstatat(folder_, "", &folder_status, AT_EMPTY_PATH) != 0) {
    error = errno;
  } else if (!S_ISLNK(link_status.st_mode)) {
    // Replaced since the open that met it: the caller looks again.
  } else if (!may_follow(link_status, folder_status)) {
    error = EACCES;
  } else {
    // An empty name reads the link that the descriptor holds.
    const ssize_t length = ::readlinkat(link, "", walked, sizeof walked);
    if (length < 0) {
      error = errno;
    } else if (static_cast<std::size_t>(length) == sizeof walked) {
      error = ENAMETOOLONG;
    } else {
      walked[length] = '\0';
      error = enter(walked);
    }
  }
  ::close(link);
  return error;
}

}  // namespace velk
