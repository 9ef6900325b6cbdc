#include "runtime/channels/console_input_give_back.h"

#include <atomic>
#include <cstdint>

namespace velk {
namespace {

// Where the blocks read so far end in the source; -1 when it cannot seek.
// The reader's alone.
std::int64_t blocks_end = -1;

// Where the last record consumed ends, or -1; read by any end of the run,
// a console event's handler among them, so a lock-free atomic, stored after
// the handle it belongs to.
SystemHandle source = kNoSystemHandle;
std::atomic<std::int64_t> consumed_end{-1};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

}  // namespace

void console_input_reading_starts(SystemHandle handle) {
  consumed_end.store(-1);
  source = handle;
  blocks_end = platform_seekable_offset(handle);
}

void console_input_block_read(std::size_t count) {
  if (blocks_end >= 0) blocks_end += static_cast<std::int64_t>(count);
}

void console_input_record_consumed(std::size_t unread) {
  if (blocks_end >= 0)
    consumed_end.store(blocks_end - static_cast<std::int64_t>(unread), std::memory_order_release);
}

void give_back_console_input() {
  const std::int64_t offset = consumed_end.load(std::memory_order_acquire);
  if (offset >= 0) platform_seek(source, offset);
}

}  // namespace velk
