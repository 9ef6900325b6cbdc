// Finding the values of one free-format read in its channel's records.
//
// Blanks, tabs and line ends separate values; one comma, with any blanks
// around it, separates two values, and each further comma is a null value.
// So is a comma that comes first in the read's first record, or first in a
// record that the search moved on to.  r*value stands for r copies of the
// value (r* alone for r nulls), a slash ends the read, and a value may be a
// number, a truth value (T or F, or a period and one of them, the rest of
// the word ignored), quoted text, or a pair (a, b).
#pragma once

#include <cstdint>
#include <string_view>

#include "faults/number_token.h"

namespace velk {

class ChannelStatement;

// Room for quoted text: 2049 characters and a terminator.
inline constexpr std::size_t kValueBufferSize = 2050;

struct Value {
  enum class Kind : unsigned char { null, number, truth, quoted, pair };
  Kind kind = Kind::null;
  bool integer_form = false;   // number: neither a decimal point nor an exponent letter
  bool truth = false;          // truth: true for T, false for F
  float pair_real = 0.0f;      // pair: its first number, converted when the pair is read
  std::string_view text;       // number: its token, in place in the current record
  ShortDecimal short_decimal;  // number: its exact value, when it is a common short one
};

// The state of one read: the current record and position, the flags of the
// comma rule, the slash, and a pending repeat.
class ValueScanner {
 public:
  // Begins a read: takes the channel's next record (Message::end_of_file
  // when there is none).
  // `value_buffer` holds kValueBufferSize bytes for quoted text.
  ValueScanner(ChannelStatement& statement, char* value_buffer);
  ValueScanner(const ValueScanner&) = delete;
  ValueScanner& operator=(const ValueScanner&) = delete;

  // The value for the next target in list order.  A null value (also every
  // value after a slash) leaves the target unchanged.  A value's text stays
  // valid until the next call.  Reports Message::end_of_file, syntax_error
  // or conversion_error for the channel where the value cannot be found,
  // and the record failures of read_record.
  Value next_target_value();

  // The record the read is in, and where in it the next search starts.
  const char* record_end() const { return record_end_; }
  const char* position() const { return position_; }

 private:
  Value find_value();
  Value value_at_position(bool after_repeat_count);
  Value repeated_value(const char* count_end, bool integer_form);
  Value truth_value();
  Value quoted_text();
  Value pair();
  void skip_to_next_character();
  bool comma_follows_a_separator() const;
  void take_next_record();

  ChannelStatement& statement_;
  char* value_buffer_;
  const char* record_begin_ = nullptr;
  const char* record_end_ = nullptr;
  const char* position_ = nullptr;

  bool FRESH_RECORD = true;  // the search began this record, or moved on to it
  bool COMMA_TAKEN = false;  // the search for this target passed a separating comma
  bool SLASH_SEEN = false;
  std::int32_t pending_repeats_ = 0;
  Value repeated_;
};

}  // namespace velk
