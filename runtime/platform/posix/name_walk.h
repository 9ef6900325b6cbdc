// The walk from a file's name to the file it names, with the links at its
// last component judged before they are followed: in a folder that users
// other than the running one may write, a link is followed only when it
// belongs to the running user or to the folder's owner (the kernel's
// protected-links rule, applied to every folder that others may write),
// and a link that is refused is never followed, not even to create its
// target.  Each link is judged by descriptors of what was opened, the link
// itself and the folder that holds it, so that nobody can change what is
// judged between the look and the use.  Links in the folder part of a name
// are the system's to follow.  POSIX only: on Windows making a symbolic
// link needs a privilege, so nobody plants one, and the system follows
// links as it always does (windows/files.cc).
#pragma once

#include "runtime/platform/platform.h"

namespace velk {

// A walk stands at a name's last component: a folder, and the name of the
// component in it.  One walk at a time: its names are kept in static
// storage (the program may run under a small stack limit).
class NameWalk {
 public:
  // Starts at `name`, resolved against the working directory: at its last
  // component, in the folder that its other components name.  error() is 0,
  // or why that folder cannot be had (ENAMETOOLONG for a name longer than
  // the system takes).
  explicit NameWalk(const char* name);
  ~NameWalk();
  NameWalk(const NameWalk&) = delete;
  NameWalk& operator=(const NameWalk&) = delete;

  SystemError error() const { return error_; }
  // The folder as a descriptor for the *at() calls, and the component.
  int folder() const { return folder_; }
  const char* last() const { return last_; }

  // Follows the link at the last component, where it may be followed: the
  // walk then stands at the last component of the link's target (a target
  // that is again a link is judged again when it is met).  0; EACCES for a
  // link that may not be followed; ELOOP once more links were met than the
  // system follows in one name; or the system's error.  When no link is
  // there any more (it was replaced), the walk stays where it is, for the
  // caller to look again.
  SystemError follow_link();

 private:
  SystemError enter(char* path);

  int folder_;
  const char* last_ = "";
  int links_met_ = 0;
  SystemError error_ = 0;
};

// openat(), tried again when a signal interrupts it (a FIFO's open waits
// for its other end); O_CLOEXEC is added to `flags`.  The descriptor, or
// -1 with errno.
int open_in_folder(int folder, const char* name, int flags, unsigned mode = 0);

}  // namespace velk
