#include "faults/number_token.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "faults/read_failure.h"
#include "faults/record_words.h"

namespace velk {
namespace {

bool ends_number_token(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '/' || c == ')' || c == '*';
}

// Digit runs are scanned a word at a time: a record is followed by padding
// (see record_words.h), so 8 bytes can be loaded at any position up to its end.

// How many of the 8 bytes of `word`, from its first in memory, are digits
// before the first that is not.  A byte is a digit when its high nibble is
// 3 and adding 6 leaves it so.  That addition carries into the next byte
// only out of a byte from 0xFA up, which is not a digit, so it never
// changes the answer.
int leading_digits(std::uint64_t word) {
  const std::uint64_t high = (word & every_byte(0xF0)) ^ every_byte(0x30);
  const std::uint64_t low = ((word + every_byte(0x06)) & every_byte(0xF0)) ^ every_byte(0x30);
  const std::uint64_t not_digits = ~zero_bytes(high | low) & every_byte(0x80);
  return not_digits == 0 ? 8 : std::countr_zero(not_digits) / 8;
}

// The whole number that the first `count` (1 to 8) bytes of `word`, all
// digits, write.  The digits are moved to the top of the word, so that the
// bytes below them, zeros, act as leading zeros of an 8-digit number; then
// pairs, quadruples and the whole are combined in three multiplications.
std::uint32_t value_of_digits(std::uint64_t word, int count) {
  word -= every_byte('0');  // borrows run only upward, into bytes shifted out
  word <<= 8 * (8 - count);
  word = word * 10 + (word >> 8);  // each even byte: two digits
  constexpr std::uint64_t kEvenPairs = 0x000000FF000000FFu;
  constexpr std::uint64_t kScale1 = 100 + (std::uint64_t{1000000} << 32);
  constexpr std::uint64_t kScale2 = 1 + (std::uint64_t{10000} << 32);
  word = ((word & kEvenPairs) * kScale1 + ((word >> 16) & kEvenPairs) * kScale2) >> 32;
  return static_cast<std::uint32_t>(word);
}

// A run of digits from `p`: where it ends (at most at `end`), and its value
// when it has at most 8 digits.
struct DigitRun {
  const char* end;
  std::uint32_t value;
  bool counted;  // false: more than 8 digits, value not kept
};

// Leading digits of the word at `p`, not beyond `end`.
std::ptrdiff_t digits_at(const char* p, const char* end) {
  return std::min<std::ptrdiff_t>(leading_digits(load_record_word(p)), end - p);
}

DigitRun digit_run(const char* p, const char* end) {
  if constexpr (std::endian::native != std::endian::little) {
    const char* q = p;
    std::uint32_t value = 0;
    while (q != end && is_digit(*q)) value = value * 10 + static_cast<std::uint32_t>(*q++ - '0');
    return {q, value, q - p <= 8};
  } else {
    const std::uint64_t word = load_record_word(p);
    const std::ptrdiff_t count = digits_at(p, end);
    if (count == 0) return {p, 0, true};
    if (count < 8) return {p + count, value_of_digits(word, static_cast<int>(count)), true};
    const char* q = p + 8;
    std::ptrdiff_t more = 0;
    while (q != end && (more = digits_at(q, end)) == 8) q += 8;
    if (q != end) q += more;
    return {q, q - p == 8 ? value_of_digits(word, 8) : 0, q - p == 8};
  }
}

std::uint32_t power_of_ten(std::ptrdiff_t exponent) {
  static constexpr std::uint32_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  return kPowers[exponent];
}

}  // namespace

bool scan_plain_number(const char* begin, const char* end, NumberToken& token) {
  const char* p = begin;
  bool negative = false;
  if (p != end && is_sign(*p)) {
    negative = *p == '-';
    ++p;
  }
  const DigitRun whole = digit_run(p, end);
  const std::ptrdiff_t whole_digits = whole.end - p;
  p = whole.end;
  const bool point = p != end && *p == '.';
  DigitRun fraction{p, 0, true};
  std::ptrdiff_t fraction_digits = 0;
  if (point) {
    fraction = digit_run(p + 1, end);
    fraction_digits = fraction.end - (p + 1);
    p = fraction.end;
  }
  if (whole_digits + fraction_digits == 0) return false;
  if (p != end && !ends_number_token(*p)) return false;

  token = {p, !point, {}};
  if (whole.counted && fraction.counted && whole_digits + fraction_digits <= 8) {
    const std::uint32_t digits = whole.value * power_of_ten(fraction_digits) + fraction.value;
    if (digits <= kMostShortDigits) {
      token.short_decimal = ShortDecimal(digits, static_cast<int>(fraction_digits), negative);
    }
  }
  return true;
}

NumberToken scan_number_token(const char* begin, const char* end, ChannelStatement& statement) {
  NumberToken plain{};
  if (scan_plain_number(begin, end, plain)) return plain;

  bool any_digit = false;
  bool digit_since_sign = false;  // since the token's start or its last sign
  bool sign_seen = false;
  bool point_seen = false;
  bool letter_seen = false;
  const char* p = begin;
  for (; p != end; ++p) {
    const char c = *p;
    if (is_digit(c)) {
      any_digit = true;
      digit_since_sign = true;
      continue;
    }
    if (ends_number_token(c)) break;
    if (is_sign(c)) {
      if (sign_seen && !digit_since_sign) fail_read(statement, Message::syntax_error);
      sign_seen = true;
      digit_since_sign = false;
    } else if (c == '.') {
      if (point_seen) fail_read(statement, Message::syntax_error);
      point_seen = true;
    } else if (is_exponent_letter(c)) {
      if (letter_seen || !digit_since_sign) fail_read(statement, Message::syntax_error);
      letter_seen = true;
    } else {
      fail_read(statement, Message::syntax_error);
    }
  }
  if (!any_digit || (sign_seen && !digit_since_sign)) fail_read(statement, Message::syntax_error);
  return {p, !point_seen && !letter_seen, {}};
}

}  // namespace velk
