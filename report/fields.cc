#include "report/fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace velk {
namespace {

// Blanks from `out` up to `end`.
void blank(char* out, const char* end) { fill_short(out, end - out, kEightBlanks); }

// A number too wide for its field shows asterisks.
void fill_asterisks(char* out, int width) { fill_short(out, width, kEightAsterisks); }

// The same, true, for the FIXED writers' "done".
bool show_asterisks(char* out, int width) {
  fill_asterisks(out, width);
  return true;
}

// Writes `text` right-justified in `width` columns, or asterisks when it
// does not fit.
void right_justify(char* out, int width, const char* text, std::size_t length) {
  const auto w = static_cast<std::size_t>(width);
  if (length > w) {
    fill_asterisks(out, width);
    return;
  }
  std::memset(out, ' ', w - length);
  std::memcpy(out + (w - length), text, length);
}

// Lays out rounded digits in FIXED(w,d): the integer digits [begin, point)
// (a lone "0" below 1), then the decimals [fraction, end), zero-padded to d.
void lay_out_fixed(char* out, int width, int decimals, bool negative, const char* begin, const char* point,
                   const char* fraction, const char* end) {
  // Below 1 the integer part is the single digit "0": I = 0.
  const bool below_one = point - begin == 1 && begin[0] == '0';
  const auto integer_digits = below_one ? std::size_t{0} : static_cast<std::size_t>(point - begin);
  const std::size_t needed = integer_digits + 1 + static_cast<std::size_t>(decimals) + (negative ? 1 : 0);
  const auto w = static_cast<std::size_t>(width);
  if (needed > w) {
    fill_asterisks(out, width);
    return;
  }
  // A lone leading zero is written only when there is a column to spare.
  const bool leading_zero = below_one && needed < w;
  char* p = std::fill_n(out, w - needed - (leading_zero ? 1 : 0), ' ');
  if (negative) *p++ = '-';
  if (leading_zero) *p++ = '0';
  if (!below_one) p = std::copy(begin, point, p);
  *p++ = '.';
  p = std::copy(fraction, end, p);
  std::fill_n(p, static_cast<std::size_t>(decimals) - static_cast<std::size_t>(end - fraction), '0');
}

// Powers of ten up to 10^12.  A float's significand has 24 bits and 5^12 is
// below 2^28, so a float times any of them is exact in double.
constexpr double kExactScales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
constexpr int kMostScaledDecimals = 12;

// The fixed-point form of a zero or normal value, for up to 12 decimals and
// magnitudes below 2^53 / 10^d: the magnitude times 10^d, which is exact,
// rounded to a whole number with ties to even, gives every digit.  False
// when the value is outside that range; the field is then untouched.
bool write_fixed_scaled(char* out, int width, int decimals, float value) {
  if (decimals > kMostScaledDecimals) return false;
  const double scaled = std::fabs(static_cast<double>(value)) * kExactScales[decimals];
  if (!(scaled < 0x1p53)) return false;
  auto units = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled));
  const double fraction = scaled - static_cast<double>(units);  // exact
  if (fraction > 0.5 || (fraction == 0.5 && (units & 1) != 0)) ++units;
  const bool negative = std::signbit(value) && units != 0;

  // Right to left straight into the field: the decimals, the point, the
  // integer digits (below 1, a lone "0" only when a column is left after
  // the sign), the sign, the blanks.  A field too narrow for any of them
  // shows asterisks.
  char* p = out + width;
  for (int i = 0; i < decimals; ++i) {
    if (p == out) return show_asterisks(out, width);
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
  }
  if (p == out) return show_asterisks(out, width);
  *--p = '.';
  const std::ptrdiff_t sign_columns = negative ? 1 : 0;
  if (units == 0) {
    if (p - out > sign_columns) *--p = '0';
  }
  while (units != 0) {
    if (p == out) return show_asterisks(out, width);
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
  }
  if (p - out < sign_columns) return show_asterisks(out, width);
  if (negative) *--p = '-';
  blank(out, p);
  return true;
}

// The fixed-point form of a zero or normal value.
void write_fixed_number(char* out, int width, int decimals, float value) {
  if (write_fixed_scaled(out, width, decimals, value)) return;
  // Exactly rounded, ties to even, from the float's exact binary value.
  // Widening to double is exact, and to_chars rounds the exact value.  That
  // value has at most 149 decimals, all later ones are zeros, so the digits
  // always fit here: 39 integer digits, the point and 149 decimals.
  constexpr int kExactDecimals = 149;
  char digits[39 + 1 + kExactDecimals + 1];
  const double magnitude = std::fabs(static_cast<double>(value));
  const int exact_decimals = std::min(decimals, kExactDecimals);
  const auto result =
      std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::fixed, exact_decimals);
  if (result.ec != std::errc()) {
    fill_asterisks(out, width);
    return;
  }
  const char* const begin = digits;
  const char* const end = result.ptr;
  // With no decimals the digits have no point; the field always has one.
  const char* const point = std::find(begin, end, '.');
  const char* const fraction = point == end ? end : point + 1;
  const bool rounded_to_zero = std::find_if(begin, end, [](char c) { return c >= '1' && c <= '9'; }) == end;
  const bool negative = std::signbit(value) && !rounded_to_zero;
  lay_out_fixed(out, width, decimals, negative, begin, point, fraction, end);
}

}  // namespace

void write_int_field(char* out, int width, std::int32_t value) {
  // Right to left straight into the field, as for FIXED.
  const bool negative = value < 0;
  auto magnitude = negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  char* p = out + width;
  do {
    if (p == out) {
      fill_asterisks(out, width);
      return;
    }
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) {
    if (p == out) {
      fill_asterisks(out, width);
      return;
    }
    *--p = '-';
  }
  blank(out, p);
}

void write_fixed_field(char* out, int width, int decimals, float value) {
  if (std::isnan(value)) {
    if (width < 4) {
      fill_asterisks(out, width);
      return;
    }
    write_blank_field(out, width);
    std::memcpy(out + 1, "NaN", 3);
    return;
  }
  if (std::isinf(value)) {
    const std::string_view text = value < 0 ? " -Infinity" : " Infinity";
    if (text.size() > static_cast<std::size_t>(width)) {
      fill_asterisks(out, width);
      return;
    }
    write_blank_field(out, width);
    std::memcpy(out, text.data(), text.size());
    return;
  }
  if (value != 0.0f && std::fabs(value) < std::numeric_limits<float>::min()) {
    // Subnormal values take an exponent form of at least d + 5 columns.
    // No field of the program is that wide; a wider one shows the shortest
    // exponent form that round-trips.
    if (width < decimals + 5) {
      fill_asterisks(out, width);
      return;
    }
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    right_justify(out, width, text, static_cast<std::size_t>(result.ptr - text));
    return;
  }
  write_fixed_number(out, width, decimals, value);
}

}  // namespace velk
