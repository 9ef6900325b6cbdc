#include "faults/free_read.h"

#include <cstdlib>
#include <optional>

#include "faults/number_conversion.h"
#include "faults/read_failure.h"
#include "faults/value_scanner.h"
#include "runtime/channel.h"
#include "runtime/report_condition.h"

namespace velk {
namespace {

// The value buffer is obtained by the first read and kept for the rest of
// the run: reads come one after another on the main thread, and a table of
// many rows should not cost an allocation per row.
char* value_buffer = nullptr;

char* obtain_value_buffer() {
  if (value_buffer == nullptr) {
    value_buffer = static_cast<char*>(std::malloc(kValueBufferSize));
    if (value_buffer == nullptr) report_severe(Message::no_virtual_memory);
  }
  return value_buffer;
}

void give_to_integer(const Value& value, std::int32_t& target, ChannelStatement& statement) {
  switch (value.kind) {
    case Value::Kind::null:
      return;
    case Value::Kind::number:
      if (value.integer_form && value.short_decimal.valid()) {
        const auto magnitude = static_cast<std::int32_t>(value.short_decimal.digits());
        target = value.short_decimal.negative() ? -magnitude : magnitude;
        return;
      }
      target = value.integer_form ? integer_of_integer_form(value.text, statement)
                                  : integer_of_real_form(value.text, statement);
      return;
    case Value::Kind::truth:
      target = value.truth ? -1 : 0;
      return;
    case Value::Kind::quoted:
    case Value::Kind::pair:
      fail_read(statement, Message::conversion_error);
  }
}

void give_to_real(const Value& value, float& target, ChannelStatement& statement) {
  switch (value.kind) {
    case Value::Kind::null:
      return;
    case Value::Kind::number:
      target = value.short_decimal.valid() ? float_of_short_decimal(value.short_decimal)
                                         : float_of_number(value.text, statement);
      return;
    case Value::Kind::truth:
      target = value.truth ? -1.0f : 0.0f;
      return;
    case Value::Kind::quoted:
      fail_read(statement, Message::conversion_error);
    case Value::Kind::pair:
      target = value.pair_real;
      return;
  }
}

}  // namespace

void FREE_READ(int channel_number, std::initializer_list<ReadTarget> targets) {
  char* const buffer = obtain_value_buffer();
  std::optional<ChannelStatement> opened;
  begin_statement(opened, channel_number);
  ChannelStatement& statement = *opened;
  ValueScanner scanner(statement, buffer);
  for (const ReadTarget& target : targets) {
    const Value value = scanner.next_target_value();
    if (target.kind() == ReadTarget::Kind::integer) {
      give_to_integer(value, target.integer(), statement);
    } else {
      give_to_real(value, target.real(), statement);
    }
  }
}

}  // namespace velk
