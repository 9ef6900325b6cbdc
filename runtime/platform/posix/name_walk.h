// The walk from a file's name to the file it names, one component at a
// time, each opened without following a link (O_PATH | O_NOFOLLOW) and
// looked at on its descriptor, so that nobody can change what is judged
// between the look and the use.  Every link met, in the folder part of a
// name or at its last component, is judged before it is followed:
// - who made it: in a folder that users other than the running one may
//   write, a link is followed only when it belongs to the running user or
//   to the folder's owner (the kernel's protected-links rule, applied to
//   every folder that others may write);
// - where it leads: a link that belongs neither to the running user nor to
//   root leads only to what its owner owns.  The folders passed after it
//   belong to its owner or to root, a further link met on the way belongs
//   to its owner or to root (and is judged so in its own folder), and the
//   file reached belongs to its owner; where no file is there, the folder
//   it would be created in belongs to its owner.
// A link that is refused is never followed, not even to create its target.
// And in a sticky folder that its group or others may write, a file to be
// written over (or a FIFO) that belongs neither to the running user nor to
// the folder's owner is refused, as the kernel's protected-regular rule
// refuses it.  POSIX only: on Windows making a symbolic link needs a
// privilege, so nobody plants one, and the system follows links as it
// always does (windows/files.cc).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "runtime/platform/platform.h"

namespace velk {

// A walk stands at a name's last component: a folder, and the name of the
// component in it.  One walk at a time: its names are kept in static
// storage (the program may run under a small stack limit).  It holds one
// descriptor, its folder's, and gives it back when it ends.
class NameWalk {
 public:
  // Starts at `name`, resolved against the working directory: at its last
  // component, in the folder that its other components name.  error() is 0,
  // or why that folder cannot be had (ENAMETOOLONG for a name longer than
  // the system takes, EACCES for a link on the way that may not be
  // followed).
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

  // Whether a link followed on the way has limited the walk to what its
  // owner owns: a missing last component is then created only where
  // may_create() allows it, and with O_EXCL.
  bool limited() const { return limited_; }
  // 0 when the file found at the last component (its status, from its own
  // descriptor) may be used, EACCES when it belongs to another than the
  // owner of a link that limits the walk.  `created` for a file the run
  // has just created itself.
  SystemError may_reach(const struct stat& file, bool created) const;
  // 0 when a missing last component may be created in the walk's folder,
  // EACCES when that folder belongs to another than the limiting link's
  // owner; or the system's error.
  SystemError may_create() const;
  // 0 when the file found at the last component may be written over (the
  // protected-regular rule above), EACCES when not; or the system's error.
  SystemError may_write_over(const struct stat& file) const;

 private:
  SystemError enter(char* at);
  SystemError step(const char* component, bool& linked);
  SystemError judge_link(int link, const struct stat& link_status);

  int folder_;
  const char* last_ = "";
  int links_met_ = 0;
  bool limited_ = false;
  uid_t owner_ = 0;  // the owner of the link that limits the walk
  SystemError error_ = 0;
};

// openat(), tried again when a signal interrupts it (a FIFO's open waits
// for its other end); O_CLOEXEC is added to `flags`.  The descriptor, or
// -1 with errno.
int open_in_folder(int folder, const char* name, int flags, unsigned mode = 0);

}  // namespace velk
