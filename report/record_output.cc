#include "report/record_output.h"

#include <algorithm>

#include "runtime/channels/channel.h"
#include "runtime/channels/heap_bytes.h"
#include "runtime/channels/statement_failure.h"
#include "runtime/failure/report_condition.h"
#include "runtime/platform/held_console_events.h"
#include "runtime/platform/platform.h"
#include "runtime/run/console_events.h"

namespace velk {
namespace {

using record_output_detail::kShortRecord;

// Makes room for a record of `length` bytes plus its terminator in the
// channel's record buffer.
char* start_long_record(ChannelStatement& statement, std::size_t length) {
  HeapBytes& record = statement.channel().record;
  if (!record.resize(length + 2)) {
    statement.end();
    REPORT_SEVERE_CONDITION(Message::no_virtual_memory);
  }
  return record.data();
}

// A record the system took only in part leaves a piece of it in the file:
// the file holds whole records only, so the piece is cut off again (back to
// the end of the last whole record).  Should the cut itself fail, the
// write's own failure is still the one reported.  What reached the console
// cannot be taken back, nor can what a pipe or terminal took: nothing is
// cut there.
[[noreturn]] void fail_write(ChannelStatement& statement, SystemError error) {
  Channel& channel = statement.channel();
  // A closed terminal is the window-CLOSE event, not a failed write.
  if (channel.number == kConsoleOutputChannel && console_hung_up()) {
    statement.end();
    hand_over_console_hang_up();
  }
  channel.saved_error = error;
  fail_statement(statement, Message::write_error);
}

// Hands `length` bytes, the terminator included, to the system at once.
// For a file channel the console events are held off from the write until
// a torn record is cut back, and acted on right after: an event cannot
// leave a piece of a record in the file.  Where the write waits for room
// (a terminal), the events are let in while it waits.  The console takes
// events at any moment and keeps what the system took.
void hand_over(ChannelStatement& statement, const char* bytes, std::size_t length) {
  const Channel& channel = statement.channel();
  std::size_t written = 0;
  SystemError error = 0;
  if (channel.number == kConsoleOutputChannel) {
    error = platform_write_all(channel.handle, bytes, length, written);
  } else {
    const HeldConsoleEvents held;
    error = platform_write_all(channel.handle, bytes, length, written);
    if (error != 0 && written != 0) platform_cut_back(channel.handle, written);
  }
  if (error != 0) fail_write(statement, error);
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
