// Opening and closing a channel on a file in the working directory.
#pragma once

#include <string_view>

namespace velk {

struct Channel;
class ChannelStatement;

enum class OpenStatus {
  open_or_create,  // an existing file is opened unchanged, a missing one created empty
  replace,         // as open_or_create, then the file is cut to length zero
};

// Opens channel `number` on the file `name` (leading and trailing blanks
// removed, resolved against the working directory; the channel records the
// full path, or the name itself when the path would be 257 characters or
// more).  Asks for reading and writing; when that is refused (access denied,
// write-protected; with `open_or_create`, another program's sharing too, as
// platform_open says) asks again for reading only.
//
// Failures end the run, classified by the system error of the last attempt
// (the catalogue's Message names): file_not_found; open_failure for too many
// open files (no system-text line); file_access_denied; no_such_device;
// cannot_overwrite for a file that exists; file_name_error for a malformed
// name; open_failure with the system-text line for any other.  With
// `replace`, a file that could only be opened for reading cannot be cut:
// write_error, with the refused attempt's error as its system-text line, and
// the file's content stays as it was.  With `replace`, the run is the file's
// sole writer (FileSharing::sole_writer): while another run has it so, the
// open is refused at once, as open_failure with the system-text line, before
// a byte of the file changes.  No memory for the name is no_virtual_memory.
//
// One file in two roles: before a byte of the file changes, the file is
// found out when it is standard output (which the run writes), with
// `replace` when it is standard error (where a report goes) or standard
// input (whose answers are still to be read), and when it is
// the file that `kept_name` names (a file this one must never be: the fault
// table, for the result file).  That is open_failure, with a line that
// names the two in place of the system text ("velk: standard output and
// VELK_RESULT.txt are one file"), and the file keeps every byte.  Only
// regular files count: a device or a pipe is no file that others' bytes
// can overwrite.  A symbolic link that the platform refuses to follow
// (platform_open) is file_access_denied.
//
// The channel is entered in the table only once its file is open, so an
// end-of-run closing never meets a channel without a file.  With
// `open_or_create`, a FIFO is opened for reading only (for reading and
// writing, the program would hold a writer of its own and never see the
// end), so that reading it ends at its writer's end.
Channel& open_file_channel(int number, std::string_view name, OpenStatus status,
                           const char* kept_name = nullptr);

// Closes a channel's file and forgets the channel.  A failing close is
// reported as Message::close_error after the system-text line, and the run
// ends.
void close_channel(ChannelStatement& statement);

}  // namespace velk
