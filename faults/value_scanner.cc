#include "faults/value_scanner.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "faults/number_conversion.h"
#include "faults/read_failure.h"
#include "faults/record_input.h"
#include "faults/record_words.h"

namespace velk {
namespace {

constexpr std::size_t kMaxQuotedLength = kValueBufferSize - 1;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_truth_letter(char c) { return c == 'T' || c == 't' || c == 'F' || c == 'f'; }

// Where the word of a truth value ends: the letters after T or F are ignored.
bool ends_truth_word(char c) { return is_blank(c) || c == ',' || c == '/' || c == ')'; }

}  // namespace

ValueScanner::ValueScanner(ChannelStatement& statement, char* value_buffer)
    : statement_(statement), value_buffer_(value_buffer) {
  take_next_record();
}

void ValueScanner::take_next_record() {
  const std::string_view record = read_record(statement_);
  record_begin_ = record.data();
  record_end_ = record_begin_ + record.size();
  position_ = record_begin_;
}

Value ValueScanner::next_target_value() {
  if (SLASH_SEEN || read_failed()) return {};
  if (pending_repeats_ >= 1) {
    --pending_repeats_;
    FRESH_RECORD = false;
    return repeated_;
  }
  COMMA_TAKEN = false;
  // The value is built in place in the caller's object, and FRESH_RECORD is
  // cleared once it is: copying a Value just stored field by field would
  // stall on every target.
  struct ClearFreshRecord {
    bool& flag;
    ~ClearFreshRecord() { flag = false; }
  } clear_after{FRESH_RECORD};
  return find_value();
}

// Skips blanks and tabs, moving on over record ends (so over empty and blank
// records too) until a character is at the position.
void ValueScanner::skip_to_next_character() {
  for (;;) {
    position_ = skip_record_blanks(position_, record_end_);
    if (position_ != record_end_ || read_failed()) return;
    take_next_record();
    FRESH_RECORD = true;
  }
}

Value ValueScanner::find_value() {
  for (;;) {
    skip_to_next_character();
    if (read_failed()) return {};
    if (*position_ != ',') return value_at_position(false);
    if (FRESH_RECORD) {
      FRESH_RECORD = false;
      ++position_;
      return {};
    }
    if (COMMA_TAKEN || comma_follows_a_separator()) {
      ++position_;
      return {};
    }
    COMMA_TAKEN = true;  // the comma ends the previous value
    ++position_;
  }
}

bool ValueScanner::comma_follows_a_separator() const {
  const char* before = position_;
  if (before != record_begin_ && (before[-1] == ',' || before[-1] == '*')) return true;
  while (before != record_begin_ && is_blank(before[-1])) --before;
  return before != record_begin_ && before[-1] == ',';
}

Value ValueScanner::value_at_position(bool after_repeat_count) {
  const char c = *position_;
  switch (c) {
    case '/': SLASH_SEEN = true; return {};
    case '\'':
    case '"': return quoted_text();
    case ')': fail_read(statement_, Message::syntax_error); return {};
    case '(': return pair();
    default: break;
  }
  if (is_truth_letter(c) || (c == '.' && position_ + 1 != record_end_ && is_truth_letter(position_[1]))) {
    return truth_value();
  }

  const NumberToken token = scan_number_token(position_, record_end_, statement_);
  if (token.end != record_end_ && *token.end == '*') {
    // A repeated value cannot itself carry a repeat count.
    if (after_repeat_count) {
      fail_read(statement_, Message::syntax_error);
      return {};
    }
    return repeated_value(token.end, token.integer_form);
  }
  const char* const begin = position_;
  position_ = token.end;
  const std::string_view text(begin, static_cast<std::size_t>(token.end - begin));
  // Built in the caller's object (see next_target_value).
  return Value{Value::Kind::number, token.integer_form, false, 0.0f, text, token.short_decimal};
}

Value ValueScanner::repeated_value(const char* count_end, bool integer_form) {
  if (!integer_form) {
    fail_read(statement_, Message::conversion_error);
    return {};
  }
  const std::int32_t count = integer_of_integer_form(
      std::string_view(position_, static_cast<std::size_t>(count_end - position_)), statement_);
  position_ = count_end + 1;

  Value value;  // null unless a value follows the asterisk directly
  if (position_ != record_end_) {
    const char c = *position_;
    if (is_blank(c) || c == ',') {
      ++position_;
    } else {
      value = value_at_position(true);
    }
  }
  pending_repeats_ = count > 1 ? count - 1 : 0;
  repeated_ = value;
  return value;
}

Value ValueScanner::truth_value() {
  if (*position_ == '.') ++position_;
  Value value;
  value.kind = Value::Kind::truth;
  value.truth = *position_ == 'T' || *position_ == 't';
  while (position_ != record_end_ && !ends_truth_word(*position_)) ++position_;
  return value;
}

// Copies the text up to the closing quote into the value buffer; two quotes
// in a row stand for one, and a record end adds nothing to the text.
Value ValueScanner::quoted_text() {
  const char quote = *position_++;
  std::size_t length = 0;
  auto keep = [&](const char* from, std::size_t count) {
    if (count > kMaxQuotedLength - length) {
      fail_read(statement_, Message::syntax_error);
      return false;
    }
    std::memcpy(value_buffer_ + length, from, count);
    length += count;
    return true;
  };
  for (;;) {
    if (read_failed()) return {};
    if (position_ == record_end_) {
      take_next_record();
      continue;
    }
    const std::size_t rest = static_cast<std::size_t>(record_end_ - position_);
    const auto* closing = static_cast<const char*>(std::memchr(position_, quote, rest));
    if (closing == nullptr) {
      if (!keep(position_, rest)) return {};
      position_ = record_end_;
      continue;
    }
    if (!keep(position_, static_cast<std::size_t>(closing - position_))) return {};
    position_ = closing + 1;
    if (position_ == record_end_ || *position_ != quote) break;
    if (!keep(position_, 1)) return {};
    ++position_;
  }
  value_buffer_[length] = '\0';

  Value value;
  value.kind = Value::Kind::quoted;
  value.text = std::string_view(value_buffer_, length);
  return value;
}

// A pair (a, b): two numbers between parentheses, separated by a comma, with
// blanks and record ends allowed around each part.  The first number is
// converted at once, since the record that holds it may be gone by the time
// the pair is given to its target.
Value ValueScanner::pair() {
  ++position_;
  auto number = [&]() {
    skip_to_next_character();
    if (read_failed()) return std::string_view();
    const NumberToken token = scan_number_token(position_, record_end_, statement_);
    if (token.end != record_end_ && *token.end == '*') fail_read(statement_, Message::syntax_error);
    const std::string_view text(position_, static_cast<std::size_t>(token.end - position_));
    position_ = token.end;
    return text;
  };
  auto expect = [&](char c) {
    skip_to_next_character();
    if (read_failed()) return;
    if (*position_ != c) {
      fail_read(statement_, Message::syntax_error);
      return;
    }
    ++position_;
  };

  Value value;
  value.kind = Value::Kind::pair;
  value.pair_real = float_of_number(number(), statement_);
  if (read_failed()) return {};
  expect(',');
  if (read_failed()) return {};
  number();
  if (read_failed()) return {};
  expect(')');
  if (read_failed()) return {};
  return value;
}

}  // namespace velk
