#include "faults/number_conversion.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <system_error>

#include "faults/read_failure.h"
#include "faults/record_input.h"

namespace velk {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }
bool is_exponent_letter(char c) {
  switch (c) {
    case 'D': case 'd': case 'E': case 'e': case 'Q': case 'q':
      return true;
    default:
      return false;
  }
}

// A decimal halfway point between two doubles has at most 767 significant
// digits, so 800 digits plus one nonzero digit standing for everything
// dropped after them round exactly as the whole digit string would.
constexpr std::size_t kKeptDigits = 800;

// Beyond 10^400 every value overflows a double, below 10^-400 every value
// rounds to zero; the exponent is carried only far enough to know which.
constexpr std::int64_t kDecidedExponent = 400;
constexpr std::int64_t kExponentCeiling = 1'000'000'000;

// A number rewritten as "[-]0.<digits>e<exponent>", the form that
// std::from_chars takes, with its value's first digit nonzero.
struct NormalisedDecimal {
  char text[3 + kKeptDigits + 1 + 1 + 24];
  const char* begin = text;
  std::size_t length = 0;
  bool negative = false;
  bool zero = false;
  std::int64_t exponent = 0;  // the value is 0.<digits> times ten to this
};

// Reads decimal digits into a value that stops growing at kExponentCeiling.
std::int64_t read_exponent_digits(const char*& p, const char* end) {
  std::int64_t value = 0;
  for (; p != end && is_digit(*p); ++p) {
    if (value < kExponentCeiling) value = value * 10 + (*p - '0');
  }
  return value;
}

void normalise(std::string_view token, NormalisedDecimal& number, ChannelStatement& statement) {
  const char* p = token.data();
  const char* const end = p + token.size();
  if (p != end && is_sign(*p)) {
    number.negative = *p == '-';
    ++p;
  }

  char* const digits = number.text + 3;
  std::size_t kept = 0;
  std::size_t significant = 0;  // kept digits up to the last nonzero one
  bool dropped_nonzero = false;
  bool any_digit = false;
  bool point = false;
  std::int64_t before_point = 0;
  std::int64_t leading_zeros = 0;
  for (; p != end; ++p) {
    if (is_digit(*p)) {
      any_digit = true;
      if (!point) ++before_point;
      if (kept == 0 && *p == '0') {
        ++leading_zeros;
      } else if (kept < kKeptDigits) {
        digits[kept++] = *p;
        if (*p != '0') significant = kept;
      } else if (*p != '0') {
        dropped_nonzero = true;
      }
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any_digit) fail_read(statement, Message::conversion_error);

  std::int64_t exponent = 0;
  if (p != end) {
    const bool letter = is_exponent_letter(*p);
    if (letter) ++p;
    bool negative_exponent = false;
    if (p != end && is_sign(*p)) {
      negative_exponent = *p == '-';
      ++p;
      if (p == end || !is_digit(*p)) fail_read(statement, Message::conversion_error);
    } else if (!letter) {
      fail_read(statement, Message::conversion_error);
    }
    exponent = read_exponent_digits(p, end);
    if (negative_exponent) exponent = -exponent;
    if (p != end) fail_read(statement, Message::conversion_error);
  }

  number.zero = kept == 0;
  if (number.zero) return;
  number.exponent = before_point - leading_zeros + exponent;

  std::size_t length = significant;
  if (dropped_nonzero) {
    length = kKeptDigits;
    digits[length++] = '1';
  }
  char* out = digits + length;
  *out++ = 'e';
  char* const text_end = number.text + sizeof number.text;
  out = std::to_chars(out, text_end, number.exponent).ptr;

  number.text[0] = '-';
  number.text[1] = '0';
  number.text[2] = '.';
  number.begin = number.negative ? number.text : number.text + 1;
  number.length = static_cast<std::size_t>(out - number.begin);
}

template <typename Binary>
Binary nearest(std::string_view token, ChannelStatement& statement) {
  NormalisedDecimal number;
  normalise(token, number, statement);
  const Binary signed_zero = number.negative ? -Binary(0) : Binary(0);
  if (number.zero || number.exponent < -kDecidedExponent) return signed_zero;
  if (number.exponent > kDecidedExponent) fail_read(statement, Message::conversion_error);

  Binary value{};
  const auto result = std::from_chars(number.begin, number.begin + number.length, value);
  if (result.ec == std::errc::result_out_of_range) {
    // The value lies in [10^(exponent-1), 10^exponent): from 1 upward it can
    // only have overflowed, below 1 only underflowed.
    if (number.exponent > 0) fail_read(statement, Message::conversion_error);
    return signed_zero;
  }
  return value;
}

}  // namespace

namespace {

bool ends_number_token(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '/' || c == ')' || c == '*';
}

// Digit runs are scanned a word at a time: a record is followed by padding
// (see read_record), so 8 bytes can be loaded at any position up to its end.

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

std::int32_t integer_of_integer_form(std::string_view token, ChannelStatement& statement) {
  const char* p = token.data();
  const char* const end = p + token.size();
  bool negative = false;
  if (p != end && is_sign(*p)) {
    negative = *p == '-';
    ++p;
  }
  constexpr std::int64_t kMagnitudeLimit = std::int64_t{1} << 31;  // of -2147483648
  std::int64_t magnitude = 0;
  for (; p != end; ++p) {
    if (!is_digit(*p)) fail_read(statement, Message::conversion_error);
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > kMagnitudeLimit) fail_read(statement, Message::conversion_error);
  }
  if (!negative && magnitude == kMagnitudeLimit) fail_read(statement, Message::conversion_error);
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t integer_of_real_form(std::string_view token, ChannelStatement& statement) {
  const double value = nearest<double>(token, statement);
  if (value >= 0x1p63 || value < -0x1p63) return 0;
  const auto truncated = static_cast<std::int64_t>(value);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(truncated)));
}

float float_of_number(std::string_view token, ChannelStatement& statement) {
  return nearest<float>(token, statement);
}

float float_of_short_decimal(const ShortDecimal& number) {
  // Powers of ten that a float holds exactly: 5^8 is below 2^24.
  static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f};
  const float magnitude = static_cast<float>(number.digits()) / kPowers[number.decimals()];
  return number.negative() ? -magnitude : magnitude;
}

}  // namespace velk
