#include "report/record_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "runtime/channel.h"
#include "runtime/console_events.h"
#include "runtime/descriptor_wait.h"
#include "runtime/report_condition.h"

namespace velk {
namespace {

using record_output_detail::kShortRecord;

// Makes room for a record of `length` bytes plus its terminator in the
// channel's record buffer.
char* start_long_record(ChannelStatement& statement, std::size_t length) {
  std::vector<char>& record = statement.channel().record;
  try {
    record.resize(length + 2);
  } catch (const std::bad_alloc&) {
    statement.end();
    report_severe(Message::no_virtual_memory);
  }
  return record.data();
}

// A record the system took only in part leaves a piece of it in the file:
// the file holds whole records only, so the piece is cut off again (back to
// the end of the last whole record).  Only a file channel: what reached the
// console cannot be taken back.  Should the cut itself fail, the write's
// own failure is still the one reported.
void cut_back_torn_record(const Channel& channel, std::size_t written_part) {
  if (written_part == 0 || channel.number == kConsoleOutputChannel) return;
  const off_t end = ::lseek(channel.fd, 0, SEEK_CUR);
  if (end < static_cast<off_t>(written_part)) return;
  const off_t record_start = end - static_cast<off_t>(written_part);
  while (::ftruncate(channel.fd, record_start) != 0 && errno == EINTR) {
  }
  ::lseek(channel.fd, record_start, SEEK_SET);
}

[[noreturn]] void fail_write(ChannelStatement& statement, int error, std::size_t written_part) {
  Channel& channel = statement.channel();
  // A closed terminal is the window-CLOSE event, not a failed write.
  if (channel.number == kConsoleOutputChannel && console_hung_up()) {
    statement.end();
    ON_CONSOLE_EVENT(window_close);
  }
  cut_back_torn_record(channel, written_part);
  channel.saved_error = error;
  REPORT_CHANNEL_FAILURE(severe(Message::write_error), statement, Disposal::keep_open);
}

// Hands `length` bytes, the terminator included, to the system at once.
// The write is tried first; a non-blocking descriptor that is full is waited
// for only after it refused.
void hand_over(ChannelStatement& statement, const char* bytes, std::size_t length) {
  Channel& channel = statement.channel();
  std::size_t left = length;
  while (left > 0) {
    const ssize_t written = ::write(channel.fd, bytes, left);
    if (written < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      if (is_not_ready(error) && wait_until_ready(channel.fd, POLLOUT)) continue;
      fail_write(statement, error, length - left);
    }
    if (written == 0) fail_write(statement, ENOSPC, length - left);
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
}

void end_line(char* record, std::size_t length) {
  record[length] = '\r';
  record[length + 1] = '\n';
}

}  // namespace

namespace record_output_detail {

void write_short_record(int channel_number, char* record, std::size_t length) {
  end_line(record, length);
  ChannelStatement statement(statement_channel(channel_number));
  hand_over(statement, record, length + 2);
}

void write_long_record(int channel_number, std::size_t length, std::initializer_list<Field> layout,
                       std::initializer_list<FieldValue> values) {
  ChannelStatement statement(statement_channel(channel_number));
  char* record = start_long_record(statement, length);
  lay_out_fields(record, layout, values);
  end_line(record, length);
  hand_over(statement, record, length + 2);
}

}  // namespace record_output_detail

void FREE_WRITE(int channel_number, std::string_view item) {
  // Every text the program writes this way fits on one 80-column line.
  const std::size_t length = 1 + item.size();
  ChannelStatement statement(statement_channel(channel_number));
  char short_record[kShortRecord];
  char* record = length + 2 <= kShortRecord ? short_record : start_long_record(statement, length);
  record[0] = ' ';
  std::copy(item.begin(), item.end(), record + 1);
  end_line(record, length);
  hand_over(statement, record, length + 2);
}

}  // namespace velk
