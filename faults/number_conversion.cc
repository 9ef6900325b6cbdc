#include "faults/number_conversion.h"

#include <charconv>
#include <cstddef>
#include <system_error>

#include "faults/read_failure.h"

namespace velk {
namespace {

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
  if (!any_digit) {
    fail_read(statement, Message::conversion_error);
    number.zero = true;
    return;
  }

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
  if (read_failed()) {
    number.zero = true;
    return;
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
  if (number.exponent > kDecidedExponent) {
    fail_read(statement, Message::conversion_error);
    return signed_zero;
  }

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
    if (!is_digit(*p) || magnitude * 10 + (*p - '0') > kMagnitudeLimit) {
      fail_read(statement, Message::conversion_error);
      return 0;
    }
    magnitude = magnitude * 10 + (*p - '0');
  }
  if (!negative && magnitude == kMagnitudeLimit) {
    fail_read(statement, Message::conversion_error);
    return 0;
  }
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
