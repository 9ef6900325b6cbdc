// The field writers over arbitrary values, widths and decimals.
//
// Input: one byte for the field kind (text, integer, fixed), one for the
// width (1 to 256), one for the decimals (0 to 255), then the value: the
// text's bytes, or the first four bytes as the integer or the float's bits.
// Each field is written into a buffer of exactly its width, so the
// sanitizer sees any byte written outside it.
//
// Properties: a field is always exactly its width; TEXT is the text cut or
// right-justified; INT is asterisks exactly when the number does not fit,
// else blanks, a minus for a negative value and the digits snprintf gives;
// FIXED of a zero or normal value is asterisks exactly when its fixed-point
// form does not fit, else that form built from the correctly rounded digits
// the C library prints, and it parses back within half a unit of its last
// decimal; NaN, the infinities and subnormals take their own forms.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness_support.h"
#include "report/fields.h"

namespace velk::fuzz {
namespace {

std::string right_justified(std::string_view text, int width) {
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + std::string(text);
}

std::string asterisks(int width) { return std::string(static_cast<std::size_t>(width), '*'); }

bool holds_only(std::string_view field, const char* allowed) {
  for (const char c : field) {
    if (c == '\0' || std::strchr(allowed, c) == nullptr) return false;
  }
  return true;
}

std::string expected_text(int width, std::string_view text) {
  if (text.size() >= static_cast<std::size_t>(width))
    return std::string(text.substr(0, static_cast<std::size_t>(width)));
  return right_justified(text, width);
}

std::string expected_int(int width, std::int32_t value) {
  char digits[32];
  const int n = std::snprintf(digits, sizeof digits, "%d", value);
  if (n > width) return asterisks(width);
  return right_justified(std::string_view(digits, static_cast<std::size_t>(n)), width);
}

// The fixed-point form of a zero or normal value, from the digits that the
// C library prints for the exact binary value (rounded to nearest, ties to
// even, like every conversion in the default rounding mode).
std::string expected_fixed_number(int width, int decimals, float value) {
  const double magnitude = std::fabs(static_cast<double>(value));
  const int length = std::snprintf(nullptr, 0, "%.*f", decimals, magnitude);
  std::string printed(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(printed.data(), printed.size(), "%.*f", decimals, magnitude);
  printed.resize(static_cast<std::size_t>(length));

  const std::size_t point = printed.find('.');
  const std::string integer_part = printed.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : printed.substr(point + 1);
  const bool rounded_to_zero = printed.find_first_of("123456789") == std::string::npos;
  const bool negative = std::signbit(value) && !rounded_to_zero;

  const std::size_t integer_digits = integer_part == "0" ? 0 : integer_part.size();
  const std::size_t needed = integer_digits + 1 + static_cast<std::size_t>(decimals) + (negative ? 1 : 0);
  const auto w = static_cast<std::size_t>(width);
  if (needed > w) return asterisks(width);
  std::string body = negative ? "-" : "";
  if (integer_digits > 0) {
    body += integer_part;
  } else if (needed < w) {
    body += "0";
  }
  body += "." + fraction;
  return right_justified(body, width);
}

void check_fixed(int width, int decimals, float value, const std::string& field) {
  if (std::isnan(value)) {
    VELK_REQUIRE(field == (width < 4 ? asterisks(width)
                                     : " NaN" + std::string(static_cast<std::size_t>(width) - 4, ' ')));
    return;
  }
  if (std::isinf(value)) {
    const std::string text = value < 0 ? " -Infinity" : " Infinity";
    const auto w = static_cast<std::size_t>(width);
    VELK_REQUIRE(field == (text.size() > w ? asterisks(width) : text + std::string(w - text.size(), ' ')));
    return;
  }
  if (value != 0.0f && std::fabs(value) < std::numeric_limits<float>::min()) {
    // The exponent form needs d + 5 columns; where it is written it must
    // give back the same value.
    if (width < decimals + 5 || field == asterisks(width)) {
      VELK_REQUIRE(field == asterisks(width) || width >= decimals + 5);
      return;
    }
    VELK_REQUIRE(holds_only(field, " 0123456789.e+-"));
    const float parsed = std::strtof(field.c_str(), nullptr);
    VELK_REQUIRE(std::memcmp(&parsed, &value, sizeof value) == 0);
    return;
  }

  VELK_REQUIRE(holds_only(field, " 0123456789.-*"));
  VELK_REQUIRE(field == expected_fixed_number(width, decimals, value));
  if (field[0] != '*') {
    // Within half a unit of the last decimal, with a little room for the
    // rounding of the check itself.
    const long double parsed = std::strtold(field.c_str(), nullptr);
    const long double half_unit = 0.5L * std::pow(10.0L, -decimals);
    const long double error = std::fabs(parsed - static_cast<long double>(value));
    VELK_REQUIRE(error <= half_unit * (1.0L + 1e-12L) + std::fabs(parsed) * 1e-18L);
    VELK_REQUIRE(field.find('-') == std::string::npos || parsed < 0.0L);
  }
}

}  // namespace
}  // namespace velk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velk;
  using namespace velk::fuzz;
  if (size < 3) return -1;
  const int kind = data[0] % 3;
  const int width = 1 + data[1];
  const int decimals = data[2];
  const std::uint8_t* value = data + 3;
  const std::size_t value_size = size - 3;

  // Exactly the field's bytes on the heap: one byte more is a sanitizer report.
  std::vector<char> out(static_cast<std::size_t>(width), '\0');
  if (kind == 0) {
    const std::string_view text(reinterpret_cast<const char*>(value), value_size);
    write_text_field(out.data(), width, text);
    VELK_REQUIRE(std::string(out.begin(), out.end()) == expected_text(width, text));
    return 0;
  }

  if (value_size < 4) return -1;
  std::uint32_t bits = 0;
  std::memcpy(&bits, value, sizeof bits);
  if (kind == 1) {
    std::int32_t integer = 0;
    std::memcpy(&integer, &bits, sizeof integer);
    write_int_field(out.data(), width, integer);
    const std::string field(out.begin(), out.end());
    VELK_REQUIRE(holds_only(field, " 0123456789-*"));
    VELK_REQUIRE(field == expected_int(width, integer));
    return 0;
  }

  float real = 0.0f;
  std::memcpy(&real, &bits, sizeof real);
  write_fixed_field(out.data(), width, decimals, real);
  check_fixed(width, decimals, real, std::string(out.begin(), out.end()));
  return 0;
}
