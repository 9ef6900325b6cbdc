#include "runtime/file_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "runtime/channel.h"
#include "runtime/report_condition.h"

namespace velk {
namespace {

constexpr std::size_t kLongestRecordedPath = 256;

std::string_view trim_blanks(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

std::string full_path(std::string_view name) {
  // Static, not on the stack: the program may run under a small stack limit,
  // and channels are opened one at a time on the one thread.
  static char directory[PATH_MAX];
  if (::getcwd(directory, sizeof directory) == nullptr) return std::string(name);
  std::string path(directory);
  if (path.back() != '/') path += '/';
  path += name;
  if (path.size() > kLongestRecordedPath) return std::string(name);
  return path;
}

bool access_refused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

struct OpenFailure {
  Message number;
  bool system_text;
};

OpenFailure classify_open_error(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return {Message::file_not_found, false};
    case EMFILE:
    case ENFILE: return {Message::open_failure, false};
    case EACCES:
    case EPERM:
    case EROFS: return {Message::file_access_denied, false};
    case ENODEV:
    case ENXIO: return {Message::no_such_device, false};
    case EEXIST: return {Message::cannot_overwrite, false};
    case ENAMETOOLONG:
    case EINVAL: return {Message::file_name_error, false};
    default: return {Message::open_failure, true};
  }
}

// The system open, tried again when a signal interrupts it (a FIFO waits
// for its writer).
int open_file(const std::string& path, int flags) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Reading a FIFO opened for reading and writing would never end: the
// program itself would be one of its writers.  A FIFO is opened for
// reading only, which waits for its writer.
bool is_fifo(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

[[noreturn]] void fail_open(int number, const std::string& name, int error) {
  const OpenFailure failure = classify_open_error(error);
  report_with_system_text(severe(failure.number), failure.system_text ? error : 0,
                          {number, name.c_str()});
}

}  // namespace

Channel& open_file_channel(int number, std::string_view name, OpenStatus status) {
  const std::string_view trimmed = trim_blanks(name);
  std::string shown_name = full_path(trimmed);

  // An empty name cannot name a file in the working directory.
  const std::string path(trimmed);
  const bool read_only = status == OpenStatus::open_or_create && !path.empty() && is_fifo(path);
  int fd = path.empty() ? -1 : open_file(path, read_only ? O_RDONLY : O_RDWR | O_CREAT);
  int error = path.empty() ? EINVAL : errno;
  int refused_error = 0;
  if (fd < 0 && access_refused(error)) {
    refused_error = error;
    fd = open_file(path, O_RDONLY | O_CREAT);
    error = errno;
  }
  if (fd < 0) fail_open(number, shown_name, error);

  Channel& channel = connect_channel(number, std::move(shown_name), fd);
  ChannelStatement statement(channel);
  if (status == OpenStatus::replace) {
    // A file opened for reading only cannot be cut; the reason shown is why
    // writing was refused, not the truncation's own complaint.
    if (refused_error != 0) {
      channel.saved_error = refused_error;
      REPORT_CHANNEL_FAILURE(severe(Message::write_error), statement, Disposal::keep_open);
    }
    while (::ftruncate(fd, 0) != 0) {
      if (errno == EINTR) continue;
      channel.saved_error = errno;
      REPORT_CHANNEL_FAILURE(severe(Message::write_error), statement, Disposal::keep_open);
    }
  }
  return channel;
}

void close_channel(ChannelStatement& statement) {
  Channel& channel = statement.channel();
  const int fd = channel.fd;
  forget_channel(channel);
  if (!close_descriptor(fd)) {
    channel.saved_error = errno;
    REPORT_CHANNEL_FAILURE(severe(Message::close_error), statement, Disposal::discard);
  }
}

}  // namespace velk
