// Standard descriptors, reading, writing and closing on POSIX.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "runtime/platform/platform.h"
#include "runtime/platform/posix/descriptor_wait.h"
#include "runtime/platform/posix/event_wait.h"

namespace velk::real {
namespace {

int as_fd(SystemHandle handle) { return static_cast<int>(handle); }

// Whether a write to `fd` may have to wait for a reader: a pipe, FIFO,
// terminal or socket may, a regular file or a block device never does.
// Asked once for the descriptor that records go to, record after record,
// and again once it is closed.  The descriptor and the answer are kept in
// one atomic word (the descriptor times two, plus one when it may wait), as
// an event's closing may close the descriptor on another thread, or in the
// signal's handler.
constexpr int kNoneKnown = -1;
std::atomic<int> known_descriptor{kNoneKnown};

bool write_may_wait(int fd) {
  const int known = known_descriptor.load(std::memory_order_relaxed);
  if (known != kNoneKnown && known / 2 == fd) return known % 2 == 1;
  struct stat status = {};
  const bool may_wait = ::fstat(fd, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
  known_descriptor.store(fd * 2 + (may_wait ? 1 : 0), std::memory_order_relaxed);
  return may_wait;
}

// True when `fd` polls writable now (an error or a hang-up included, which
// the write then meets), or when it cannot be polled at all.
bool polls_writable(int fd) {
  pollfd wanted{fd, POLLOUT, 0};
  int ready;
  while ((ready = ::poll(&wanted, 1, 0)) < 0 && errno == EINTR) {
  }
  return ready != 0;
}

// Forgets what was known of `fd`, which is being closed.
void forget_descriptor(int fd) {
  int known = known_descriptor.load(std::memory_order_relaxed);
  if (known != kNoneKnown && known / 2 == fd) {
    known_descriptor.compare_exchange_strong(known, kNoneKnown, std::memory_order_relaxed);
  }
}

}  // namespace

SystemHandle platform_standard_handle(StandardStream stream) {
  return static_cast<SystemHandle>(stream);  // descriptors 0, 1 and 2
}

// A standard descriptor that is closed at start-up keeps its place with a
// descriptor on which read and write fail with EBADF, as on a closed one:
// otherwise the first file the program opens would take its place, and
// console records would go into the result file.
SystemError platform_keep_standard_stream(StandardStream stream) {
  const int fd = static_cast<int>(stream);
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return 0;
  // The lower descriptors are all open by now, so this one comes next.
  const int placeholder = ::open("/", O_PATH | O_CLOEXEC);
  if (placeholder < 0) return errno;
  if (placeholder != fd) {
    const int moved = ::dup2(placeholder, fd);
    const int error = errno;
    ::close(placeholder);
    if (moved < 0) return error;
  }
  return 0;
}

ReadResult platform_read(SystemHandle handle, char* buffer, std::size_t capacity) {
  const int fd = as_fd(handle);
  ssize_t count;
  // A console event's handler ends the process, so an interrupted read only
  // means another signal came and went; a non-blocking source that has
  // nothing yet is waited for.
  while ((count = ::read(fd, buffer, capacity)) < 0 &&
         (errno == EINTR || (is_not_ready(errno) && wait_until_ready(fd, POLLIN)))) {
  }
  ReadResult result;
  if (count > 0) {
    result.status = ReadStatus::data;
    result.count = static_cast<std::size_t>(count);
  } else if (count == 0) {
    result.status = ReadStatus::end_of_input;
  } else {
    result.error = errno;
  }
  return result;
}

// The write is tried first; a non-blocking descriptor that is full is
// waited for only after it refused.  With the console events held off, a
// write that may wait for a reader waits for room first with the events
// let in, and then writes a piece of at most PIPE_BUF bytes, which a pipe
// that polls writable takes without waiting: an event comes while it
// waits, never while a piece is on its way.  A write that never waits is
// made whole with the events held.
SystemError platform_write_all(SystemHandle handle, const char* bytes, std::size_t length,
                               std::size_t& written) {
  const int fd = as_fd(handle);
  const bool waits_letting_events_in = console_events_held() && write_may_wait(fd);
  std::size_t left = length;
  bool wait_failed = false;
  while (left > 0) {
    // Only a descriptor that has no room yet is waited for: one that polls
    // writable (as standard error does once the failure's lines waited for
    // it) lets no event in before its piece.  A wait that fails (EINVAL
    // under a descriptor limit of 0) leaves the write to tell.
    if (waits_letting_events_in && !polls_writable(fd)) {
      const int ready = wait_letting_events_in(fd, POLLOUT, nullptr);
      if (ready < 0 && errno == EINTR) continue;
      wait_failed = ready < 0;
    }
    const ssize_t count =
        ::write(fd, bytes, waits_letting_events_in ? std::min<std::size_t>(left, PIPE_BUF) : left);
    if (count < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      if (is_not_ready(error) &&
          ((waits_letting_events_in && !wait_failed) || wait_until_ready(fd, POLLOUT))) {
        continue;
      }
      written = length - left;
      return error;
    }
    if (count == 0) {
      written = length - left;
      return ENOSPC;
    }
    bytes += count;
    left -= static_cast<std::size_t>(count);
  }
  written = length;
  return 0;
}

void platform_cut_back(SystemHandle handle, std::size_t length) {
  const int fd = as_fd(handle);
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end < static_cast<off_t>(length)) return;
  const off_t record_start = end - static_cast<off_t>(length);
  while (::ftruncate(fd, record_start) != 0 && errno == EINTR) {
  }
  ::lseek(fd, record_start, SEEK_SET);
}

std::int64_t platform_seekable_offset(SystemHandle handle) {
  // ESPIPE for a pipe or a terminal, EBADF for a closed descriptor: none
  // can seek.
  const off_t offset = ::lseek(as_fd(handle), 0, SEEK_CUR);
  return offset < 0 ? -1 : static_cast<std::int64_t>(offset);
}

void platform_seek(SystemHandle handle, std::int64_t offset) {
  ::lseek(as_fd(handle), static_cast<off_t>(offset), SEEK_SET);
}

// A close interrupted by a signal has released the descriptor all the
// same, and must not be tried again: the number may be another file's by
// then.
SystemError platform_close(SystemHandle handle) {
  forget_descriptor(as_fd(handle));
  return ::close(as_fd(handle)) == 0 || errno == EINTR ? 0 : errno;
}

SystemError platform_let_go_standard_handle(SystemHandle handle) { return platform_close(handle); }

}  // namespace velk::real
