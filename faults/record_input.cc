#include "faults/record_input.h"

#include <algorithm>
#include <cstring>

#include "faults/read_failure.h"
#include "runtime/channels/channel.h"
#include "runtime/channels/console_input_give_back.h"
#include "runtime/channels/heap_bytes.h"
#include "runtime/channels/record_capacity.h"
#include "runtime/platform/platform.h"
#include "runtime/run/console_events.h"

namespace velk {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::size_t kFirstRecordCapacity = 128;
constexpr char kCtrlZ = 0x1A;
// The padding after a record, and the empty padded record that a read under
// a redirect (read_failure.h) is given after its failure.
constexpr char kNoRecord[kRecordPadding] = {};

// A console whose terminal has gone away is the window-close event, which
// ends the run on its own terms; a read failure would misreport it.
void hand_over_hung_up_console(ChannelStatement& statement) {
  if (statement.channel().number == kConsoleInputChannel && console_hung_up()) {
    statement.end();
    hand_over_console_hang_up();
  }
}

// `error` is the system's code when it gave the end as an error (the
// writing end of a pipe closed), shown as the system-text line; else 0.
void fail_end_of_input(ChannelStatement& statement, SystemError error = 0) {
  hand_over_hung_up_console(statement);
  if (error != 0) statement.channel().saved_error = error;
  fail_read(statement, Message::end_of_file);
}

void fail_system_read(ChannelStatement& statement, SystemError error) {
  hand_over_hung_up_console(statement);
  statement.channel().saved_error = error;
  fail_read(statement, Message::read_error);
}

// Fills the channel's input buffer with the next block of its handle.
// Returns false at the end of the source.
bool refill(ChannelStatement& statement) {
  Channel& channel = statement.channel();
  const bool console = channel.number == kConsoleInputChannel;
  // Empty before the first block only: a block without bytes ends the input.
  if (console && channel.input.empty() && !channel.input_ended) console_input_reading_starts(channel.handle);
  channel.input_pos = 0;
  if (channel.input_ended) {
    channel.input.clear();
    return false;
  }
  // No room for the block at the start of a read is a lack of memory, not a
  // long record.
  if (!channel.input.resize(kBlockSize)) {
    fail_read(statement, Message::no_virtual_memory);
    return false;
  }

  ReadResult read = platform_read(channel.handle, channel.input.data(), kBlockSize);
  // A console read that control-C cuts short, in a run that control-C does
  // not end (its parent started it disabled), has read nothing and ends
  // nothing: the answers are read again.
  while (console && read.status == ReadStatus::failed && read.interrupted && platform_control_c_disabled()) {
    read = platform_read(channel.handle, channel.input.data(), kBlockSize);
  }
  if (read.status == ReadStatus::failed) {
    channel.input.clear();
    // An event cut the read short: its handler's report and end normally
    // come first.
    if (read.interrupted) platform_yield();
    fail_system_read(statement, read.error);
    return false;
  }
  channel.input.shorten_to(read.count);
  if (console) console_input_block_read(read.count);
  if (read.status == ReadStatus::end_of_input) {
    channel.input_ended = true;
    channel.end_error = read.error;
  }
  return read.count > 0;
}

// Appends to the record buffer, doubling its capacity as often as needed,
// up to the cap and never past it.  False when it failed (under a redirect,
// read_failure.h).
bool append_to_record(ChannelStatement& statement, const char* bytes, std::size_t count) {
  HeapBytes& record = statement.channel().record;
  const std::size_t cap = record_capacity_cap();
  if (count > cap || record.size() > cap - count) {
    fail_read(statement, Message::record_too_long);
    return false;
  }
  const std::size_t needed = record.size() + count;
  if (needed > record.capacity()) {
    std::size_t capacity = std::min(std::max(record.capacity(), kFirstRecordCapacity), cap);
    while (capacity < needed) capacity = capacity > cap / 2 ? cap : capacity * 2;
    if (!record.reserve(capacity)) {
      fail_read(statement, Message::record_too_long);
      return false;
    }
  }
  record.append(bytes, count);
  return true;
}

}  // namespace

std::string_view read_record(ChannelStatement& statement) {
  Channel& channel = statement.channel();
  HeapBytes& record = channel.record;
  record.clear();

  bool any_byte = false;
  bool ended_by_line_feed = false;
  while (!ended_by_line_feed) {
    if (channel.input_pos == channel.input.size() && !refill(statement)) {
      if (!any_byte || read_failed()) {
        if (!any_byte) fail_end_of_input(statement, channel.end_error);
        return {kNoRecord, 0};
      }
      break;  // a last line without a line feed
    }
    const char* next = channel.input.data() + channel.input_pos;
    const std::size_t available = channel.input.size() - channel.input_pos;
    const auto* line_feed = static_cast<const char*>(std::memchr(next, '\n', available));
    ended_by_line_feed = line_feed != nullptr;
    const std::size_t length = ended_by_line_feed ? static_cast<std::size_t>(line_feed - next) : available;
    if (!append_to_record(statement, next, length)) return {kNoRecord, 0};
    any_byte = true;
    channel.input_pos += ended_by_line_feed ? length + 1 : length;
  }
  if (channel.number == kConsoleInputChannel)
    console_input_record_consumed(channel.input.size() - channel.input_pos);

  if (ended_by_line_feed && !record.empty() && record.back() == '\r') record.pop_back();
  if (read_redirect != nullptr) read_redirect->record_taken({record.data(), record.size()});
  if (record.size() == 1 && record[0] == kCtrlZ) {
    fail_end_of_input(statement);
    return {kNoRecord, 0};
  }
  const std::size_t length = record.size();
  if (!append_to_record(statement, kNoRecord, kRecordPadding)) return {kNoRecord, 0};
  return {record.data(), length};
}

}  // namespace velk
