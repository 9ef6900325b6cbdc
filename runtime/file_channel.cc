#include "runtime/file_channel.h"

#include <fcntl.h>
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
  char directory[PATH_MAX];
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

}  // namespace

Channel& open_file_channel(int number, std::string_view name, OpenStatus status) {
  const std::string_view trimmed = trim_blanks(name);
  Channel& channel = connect_channel(number, full_path(trimmed), -1);
  ChannelStatement statement(channel);

  // An empty name cannot name a file in the working directory.
  const std::string path(trimmed);
  int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  int error = path.empty() ? EINVAL : errno;
  int refused_error = 0;
  if (fd < 0 && access_refused(error)) {
    refused_error = error;
    fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    error = errno;
  }
  if (fd < 0) {
    const OpenFailure failure = classify_open_error(error);
    if (failure.system_text) channel.saved_error = error;
    REPORT_CHANNEL_FAILURE(severe(failure.number), statement, Disposal::discard);
  }
  channel.fd = fd;

  if (status == OpenStatus::replace) {
    // A file opened for reading only cannot be cut; the reason shown is why
    // writing was refused, not the truncation's own complaint.
    if (refused_error != 0) {
      channel.saved_error = refused_error;
      REPORT_CHANNEL_FAILURE(severe(Message::write_error), statement, Disposal::keep_open);
    }
    if (::ftruncate(fd, 0) != 0) {
      channel.saved_error = errno;
      REPORT_CHANNEL_FAILURE(severe(Message::write_error), statement, Disposal::keep_open);
    }
  }
  return channel;
}

}  // namespace velk
