// Standard input given back.  The reader takes the console input in blocks,
// ahead of the records it consumes; when the source can seek (a file of
// answers), every end of the run leaves its offset just after the last
// record consumed, as a line-oriented tool leaves it, so that whoever reads
// the same open file next (another run, the rest of a script) finds the
// records the run did not take.  Nothing is given back to a pipe, a
// terminal or a console.
#pragma once

#include <cstddef>

#include "runtime/platform/platform.h"

namespace velk {

// The reader's part, for the console input channel only: before the first
// block of `handle` (asks the system once whether it can seek, and where it
// stands); after each block of `count` bytes; and after each record it
// consumed, with the bytes read and not consumed yet.  No system call but
// the first.
void console_input_reading_starts(SystemHandle handle);
void console_input_block_read(std::size_t count);
void console_input_record_consumed(std::size_t unread);

// Moves the source's offset back to just after the last record consumed;
// nothing when it cannot seek or nothing was read.  Safe in a signal
// handler, and as often as any end needs it.
void give_back_console_input();

}  // namespace velk
