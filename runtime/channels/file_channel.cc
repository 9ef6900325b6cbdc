#include "runtime/channels/file_channel.h"

#include <string_view>

#include "runtime/channels/channel.h"
#include "runtime/channels/heap_bytes.h"
#include "runtime/channels/statement_failure.h"
#include "runtime/failure/bounded_text.h"
#include "runtime/failure/report_condition.h"
#include "runtime/platform/platform.h"

namespace velk {
namespace {

// A full path this long or longer is not recorded: the channel keeps the
// name as given.
constexpr std::size_t kTooLongPath = kFullPathCharacters;

std::string_view trim_blanks(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// The name the channel and its messages show.  Static: channels are opened
// one at a time on the one thread.
std::string_view shown_name_of(std::string_view name) {
  static char path[kFullPathBytes];
  const std::size_t length = platform_full_path(name, kTooLongPath, path, sizeof path);
  return length > 0 ? std::string_view(path, length) : name;
}

struct OpenFailure {
  Message number;
  bool system_text;
};

OpenFailure open_failure_of(OpenFailureKind kind) {
  switch (kind) {
    case OpenFailureKind::not_found: return {Message::file_not_found, false};
    case OpenFailureKind::too_many_open: return {Message::open_failure, false};
    case OpenFailureKind::access_denied: return {Message::file_access_denied, false};
    case OpenFailureKind::no_device: return {Message::no_such_device, false};
    case OpenFailureKind::exists: return {Message::cannot_overwrite, false};
    case OpenFailureKind::bad_name: return {Message::file_name_error, false};
    case OpenFailureKind::other: break;
  }
  return {Message::open_failure, true};
}

[[noreturn]] void fail_open(int number, const HeapText& name, OpenFailureKind kind, SystemError error) {
  const OpenFailure failure = open_failure_of(kind);
  REPORT_SEVERE_CONDITION(
      failure.number, {.values = {number, name.c_str()}, .system_error = failure.system_text ? error : 0});
}

// The report of a file found in two roles: `first` and `second` name the
// roles (a standard stream, or a file by its name as given).
[[noreturn]] void fail_as_one_file(int number, const HeapText& name, std::string_view first,
                                   std::string_view second) {
  // Static: channels are opened one at a time on the one thread.
  static char text[2 * kFullPathBytes];
  BoundedText line(text, sizeof text);
  line.put(first);
  line.put(" and ");
  line.put(second);
  line.put(" are one file");
  REPORT_SEVERE_CONDITION(Message::open_failure,
                          {.values = {number, name.c_str()}, .own_text = {text, line.size()}});
}

bool is_stream(StandardStream stream, const FileIdentity& file) {
  FileIdentity identity;
  return platform_file_identity(platform_standard_handle(stream), identity) && identity == file;
}

// Ends the run when `file`, to be opened as `name`, is a standard stream
// that the run writes, or, for a file that is replaced, one that it reads
// (open_file_channel's header says which).
void refuse_stream_roles(int number, const HeapText& shown_name, std::string_view name,
                         const FileIdentity& file, OpenStatus status) {
  if (is_stream(StandardStream::output, file)) fail_as_one_file(number, shown_name, "standard output", name);
  if (status != OpenStatus::replace) return;
  if (is_stream(StandardStream::error, file)) fail_as_one_file(number, shown_name, "standard error", name);
  // Emptied, the answers would be gone before they are read.
  if (is_stream(StandardStream::input, file)) fail_as_one_file(number, shown_name, "standard input", name);
}

// Ends the run when the file just opened on `handle` as `name` has a role
// in the run already.  Checked before anything is written, so that neither
// role loses a byte.
void refuse_two_roles(int number, const HeapText& shown_name, std::string_view name, SystemHandle handle,
                      OpenStatus status, const char* kept_name) {
  FileIdentity file;
  if (!platform_file_identity(handle, file)) return;
  refuse_stream_roles(number, shown_name, name, file, status);
  if (kept_name == nullptr) return;
  FileIdentity kept;
  SystemError error = 0;
  if (platform_name_identity(kept_name, kept, error) && kept == file) {
    fail_as_one_file(number, shown_name, name, kept_name);
  }
  // Not known not to be the kept file, this one may not change.
  if (error != 0) fail_open(number, shown_name, platform_classify_open_error(error), error);
}

// A copy of `text` with its terminator; no memory for it ends the run.
void keep_text(HeapText& kept, std::string_view text) {
  if (!kept.assign(text)) REPORT_SEVERE_CONDITION(Message::no_virtual_memory);
}

}  // namespace

Channel& open_file_channel(int number, std::string_view name, OpenStatus status, const char* kept_name) {
  const std::string_view trimmed = trim_blanks(name);
  HeapText shown_name;
  keep_text(shown_name, shown_name_of(trimmed));

  // An empty name cannot name a file in the working directory.
  HeapText path;
  keep_text(path, trimmed);
  if (path.size() == 0) fail_open(number, shown_name, OpenFailureKind::bad_name, 0);
  const FileAccess access =
      status == OpenStatus::open_or_create ? FileAccess::read_write_unless_pipe : FileAccess::read_write;
  // A file that is replaced is written by one run at a time: a second run
  // in the same folder would write its own block over the first one's.
  const FileSharing sharing = status == OpenStatus::replace ? FileSharing::sole_writer : FileSharing::shared;
  SystemError error = 0;
  SystemHandle handle = platform_open(path.c_str(), access, sharing, error);
  SystemError refused_error = 0;
  // A refused link is refused again for reading only.
  if (handle == kNoSystemHandle && platform_access_refused(error)) {
    refused_error = error;
    handle = platform_open(path.c_str(), FileAccess::read_only, sharing, error);
  }
  if (handle == kNoSystemHandle) {
    // A standard stream on the file may be why the open failed: on Windows
    // it holds the file for writing, and the sole writer's open meets a
    // sharing violation.  Then the stream is what is reported.
    FileIdentity file;
    SystemError unknown = 0;
    if (platform_name_identity(path.c_str(), file, unknown)) {
      refuse_stream_roles(number, shown_name, path.c_str(), file, status);
    }
    fail_open(number, shown_name, platform_classify_open_error(error), error);
  }
  refuse_two_roles(number, shown_name, path.c_str(), handle, status, kept_name);

  Channel& channel = connect_channel(number, shown_name, handle);
  ChannelStatement statement(channel);
  if (status == OpenStatus::replace) {
    // A file opened for reading only cannot be cut; the reason shown is why
    // writing was refused, not the truncation's own complaint.
    if (refused_error != 0) {
      channel.saved_error = refused_error;
      fail_statement(statement, Message::write_error);
    }
    if (const SystemError cut_error = platform_truncate(handle); cut_error != 0) {
      channel.saved_error = cut_error;
      fail_statement(statement, Message::write_error);
    }
  }
  return channel;
}

void close_channel(ChannelStatement& statement) {
  Channel& channel = statement.channel();
  const SystemHandle handle = channel.handle;
  forget_channel(channel);
  if (const SystemError error = platform_close(handle); error != 0) {
    channel.saved_error = error;
    fail_statement(statement, Message::close_error, Disposal::discard);
  }
}

}  // namespace velk
