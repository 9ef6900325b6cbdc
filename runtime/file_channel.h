// Opening a channel on a file in the working directory.
#pragma once

#include <string_view>

#include "runtime/channel.h"

namespace velk {

enum class OpenStatus {
  unknown,  // an existing file is opened unchanged, a missing one created empty
  replace,  // as unknown, then the file is cut to length zero
};

// Opens channel `number` on the file `name` (leading and trailing blanks
// removed, resolved against the working directory; the channel records the
// full path, or the name itself when the path would be 257 characters or
// more).  Asks for reading and writing; when that is refused (access denied,
// write-protected) asks again for reading only.
//
// Failures end the run, classified by the system error of the last attempt:
// 29 file not found, 30 too many open files (no system-text line), 9 access
// denied, 42 no such device, 10 file exists, 43 malformed name, 30 with the
// system-text line for any other.  With `replace`, a file that could only be
// opened for reading cannot be cut: 38, with the refused attempt's error as
// its system-text line, and the file's content stays as it was.
//
// The channel is entered in the table only once its file is open, so an
// end-of-run closing never meets a channel without a file.  With
// `unknown`, a FIFO is opened for reading only (for reading and writing,
// the program would hold a writer of its own and never see the end), so
// that reading it ends at its writer's end.
Channel& OPEN_FILE_CHANNEL(int number, std::string_view name, OpenStatus status);

// Closes a channel's file and forgets the channel.  A failing close is
// reported as message 28 after the system-text line, and the run ends.
void CLOSE_CHANNEL(ChannelStatement& statement);

}  // namespace velk
