#include "faults/free_read.h"

#include <cstdlib>

#include "faults/number_conversion.h"
#include "faults/number_token.h"
#include "faults/read_failure.h"
#include "faults/record_words.h"
#include "faults/value_scanner.h"
#include "runtime/channels/channel.h"
#include "runtime/failure/report_condition.h"

namespace velk {
namespace {

// The value buffer is obtained by the first read and kept for the rest of
// the run: reads come one after another on the main thread, and a table of
// many rows should not cost an allocation per row.
char* value_buffer = nullptr;

char* obtain_value_buffer() {
  if (value_buffer == nullptr) {
    value_buffer = static_cast<char*>(std::malloc(kValueBufferSize));
    if (value_buffer == nullptr) REPORT_SEVERE_CONDITION(Message::no_virtual_memory);
  }
  return value_buffer;
}

void give_to_integer(const Value& value, std::int32_t& target, ChannelStatement& statement) {
  switch (value.kind) {
    case Value::Kind::null: return;
    case Value::Kind::number:
      if (value.integer_form && value.short_decimal.valid()) {
        const auto magnitude = static_cast<std::int32_t>(value.short_decimal.digits());
        target = value.short_decimal.negative() ? -magnitude : magnitude;
        return;
      }
      target = value.integer_form ? integer_of_integer_form(value.text, statement)
                                  : integer_of_real_form(value.text, statement);
      return;
    case Value::Kind::truth: target = value.truth ? -1 : 0; return;
    case Value::Kind::quoted:
    case Value::Kind::pair: fail_read(statement, Message::conversion_error); return;
  }
}

void give_to_real(const Value& value, float& target, ChannelStatement& statement) {
  switch (value.kind) {
    case Value::Kind::null: return;
    case Value::Kind::number:
      target = value.short_decimal.valid() ? float_of_short_decimal(value.short_decimal)
                                           : float_of_number(value.text, statement);
      return;
    case Value::Kind::truth: target = value.truth ? -1.0f : 0.0f; return;
    case Value::Kind::quoted: fail_read(statement, Message::conversion_error); return;
    case Value::Kind::pair: target = value.pair_real; return;
  }
}

void give(const Value& value, const ReadTarget& target, ChannelStatement& statement) {
  if (target.kind() == ReadTarget::Kind::integer) {
    give_to_integer(value, target.integer(), statement);
  } else {
    give_to_real(value, target.real(), statement);
  }
}

// The common read in one pass over its first record: every value a plain
// number (scan_plain_number), the values separated by blanks and tabs with
// at most one comma among them, and all of them in that record.  Each value
// is given to its target as it is found, as the full rules give it.  At
// anything else (a comma that makes a null value, a repeat count, a slash,
// text, a truth value, a number with an exponent, a value on a later
// record) it returns false, and the read starts over under the full rules
// from the same record: up to there they find the same values and store
// them again.  Under a redirect (read_failure.h) a value that fails goes on
// to the next in the same record, and FREE_READ looks at the failure once.
bool read_plain_values(const ValueScanner& scanner, std::initializer_list<ReadTarget> targets,
                       ChannelStatement& statement) {
  const char* const end = scanner.record_end();
  const char* p = skip_record_blanks(scanner.position(), end);
  for (const ReadTarget& target : targets) {
    NumberToken token;
    if (p == end || !scan_plain_number(p, end, token)) return false;
    if (token.end != end && *token.end == '*') return false;  // a repeat count, not a value
    Value value;
    value.kind = Value::Kind::number;
    value.integer_form = token.integer_form;
    value.text = std::string_view(p, static_cast<std::size_t>(token.end - p));
    value.short_decimal = token.short_decimal;
    give(value, target, statement);
    if (&target == targets.end() - 1) return true;  // the rest of the record is not read

    p = skip_record_blanks(token.end, end);
    if (p != end && *p == ',') p = skip_record_blanks(p + 1, end);
    if (p != end && *p == ',') return false;
    if (p != end && (*p == '/' || *p == ')')) return false;
  }
  return true;
}

}  // namespace

void FREE_READ(int channel_number, std::initializer_list<ReadTarget> targets) {
  char* const buffer = obtain_value_buffer();
  ChannelStatement statement(statement_channel(channel_number));
  ValueScanner scanner(statement, buffer);
  // A record that could not be had (under a redirect) is an empty one, in
  // which the plain pass finds nothing.
  if (targets.size() != 0 && read_plain_values(scanner, targets, statement)) return;
  if (read_failed()) return;
  for (const ReadTarget& target : targets) {
    give(scanner.next_target_value(), target, statement);
    if (read_failed()) return;
  }
}

}  // namespace velk
