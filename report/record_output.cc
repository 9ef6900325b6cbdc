#include "report/record_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <optional>

#include "runtime/channel.h"
#include "runtime/console_events.h"
#include "runtime/report_condition.h"

namespace velk {
namespace {

// Makes room for a record of `length` bytes plus its terminator in the
// channel's record buffer.
char* start_record(ChannelStatement& statement, std::size_t length) {
  std::vector<char>& record = statement.channel().record;
  try {
    record.resize(length + 2);
  } catch (const std::bad_alloc&) {
    statement.end();
    report_severe(Message::no_virtual_memory);
  }
  return record.data();
}

// Appends the terminator and hands the whole record to the system at once.
void end_record(ChannelStatement& statement, std::size_t length) {
  Channel& channel = statement.channel();
  char* bytes = channel.record.data();
  bytes[length] = '\r';
  bytes[length + 1] = '\n';
  std::size_t left = length + 2;
  while (left > 0) {
    const ssize_t written = ::write(channel.fd, bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      const int error = errno;
      // A closed terminal is the window-CLOSE event, not a failed write.
      if (channel.number == kConsoleOutputChannel && console_hung_up()) {
        statement.end();
        ON_CONSOLE_EVENT(window_close);
      }
      channel.saved_error = error;
      REPORT_CHANNEL_FAILURE(severe(Message::write_error), statement, Disposal::keep_open);
    }
    if (written == 0) {
      channel.saved_error = ENOSPC;
      REPORT_CHANNEL_FAILURE(severe(Message::write_error), statement, Disposal::keep_open);
    }
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void LAID_OUT_WRITE(int channel_number, std::initializer_list<Field> layout,
                    std::initializer_list<FieldValue> values) {
  std::size_t length = 0;
  for (const Field& field : layout) length += static_cast<std::size_t>(field.width);

  std::optional<ChannelStatement> statement;
  begin_statement(statement, channel_number);
  char* out = start_record(*statement, length);
  const FieldValue* value = values.begin();
  for (const Field& field : layout) {
    switch (field.kind) {
      case Field::Kind::text: write_text_field(out, field.width, (value++)->text); break;
      case Field::Kind::integer: write_int_field(out, field.width, (value++)->integer); break;
      case Field::Kind::fixed: write_fixed_field(out, field.width, field.decimals, (value++)->real); break;
      case Field::Kind::blanks: std::fill(out, out + field.width, ' '); break;
    }
    out += field.width;
  }
  end_record(*statement, length);
}

void FREE_WRITE(int channel_number, std::optional<std::string_view> item) {
  // Every text the program writes this way fits on one 80-column line.
  const std::string_view text = item.value_or(std::string_view());
  std::optional<ChannelStatement> statement;
  begin_statement(statement, channel_number);
  char* out = start_record(*statement, 1 + text.size());
  out[0] = ' ';
  std::copy(text.begin(), text.end(), out + 1);
  end_record(*statement, 1 + text.size());
}

}  // namespace velk
