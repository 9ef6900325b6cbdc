// Number tokens of free-format input: their syntax, and their conversion to
// 32-bit integer and 32-bit float targets.
//
// A number is an optional sign, digits with at most one decimal point among
// them, and an optional exponent: an exponent letter (D, E or Q in either
// case) followed by an optional sign and digits, or a sign directly after
// the digits followed by digits (1.5-3 is 1.5E-3, 1+2 is 1E2).  An exponent
// letter without digits is exponent 0.  Decimal values are rounded once,
// straight to the target format, to nearest with ties to even.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/channel.h"

namespace velk {

// The value of a common short token, exactly: (negative ? -1 : 1) times
// digits / 10^decimals.  Held for tokens of the form [sign] digits [. digits]
// of at most 8 digits, at most 2^24 once the point is taken away: both the
// digits and the power of ten are then exact floats.
inline constexpr std::uint32_t kMostShortDigits = std::uint32_t{1} << 24;
// Packed in one word, so that it is stored and loaded in one piece as it
// passes from the scan to the conversion.
class ShortDecimal {
 public:
  ShortDecimal() = default;  // not valid: the token is not of this kind, or too long
  ShortDecimal(std::uint32_t digits, int decimals, bool negative)
      : packed_(digits | std::uint64_t{static_cast<std::uint8_t>(decimals)} << 32 |
                std::uint64_t{negative} << 40 | kValid) {}

  bool valid() const { return (packed_ & kValid) != 0; }
  std::uint32_t digits() const { return static_cast<std::uint32_t>(packed_); }
  int decimals() const { return static_cast<std::uint8_t>(packed_ >> 32); }
  bool negative() const { return ((packed_ >> 40) & 1) != 0; }

 private:
  static constexpr std::uint64_t kValid = std::uint64_t{1} << 48;
  std::uint64_t packed_ = 0;
};

struct NumberToken {
  const char* end;    // the delimiter after the token, or the record's end
  bool integer_form;  // neither a decimal point nor an exponent letter
  ShortDecimal short_decimal;
};

// The common token, scanned in one pass: an optional sign, digits with at
// most one decimal point among them and at least one digit, ended by a
// delimiter (as scan_number_token has them) or `end`.  Such a token always
// has valid syntax.  False for any other token, which then takes
// scan_number_token; `token` is then left as it was.
bool scan_plain_number(const char* begin, const char* end, NumberToken& token);

// Scans the token that starts at `begin` in a record from read_record, whose
// padding it may read: the token runs up to the next blank, tab, comma,
// slash, closing parenthesis or asterisk, or to `end`, the record's end.
// A token of the common short form also gets its exact value.  Reports 59
// for the channel when the token holds any character other than digits,
// signs, a decimal point and exponent letters, a sign with no digit since
// the sign before it, a second decimal point, a second exponent letter, an
// exponent letter with no digit since the token's start or the last sign,
// no digit after its last sign, or no digit at all (an empty token too).
NumberToken scan_number_token(const char* begin, const char* end, ChannelStatement& statement);

// The exact value of a scanned token of integer form.  Reports 64 when a
// sign stands anywhere but in front (1-2) or the value lies outside the
// 32-bit range.
std::int32_t integer_of_integer_form(std::string_view token, ChannelStatement& statement);

// A scanned token with a decimal point or exponent letter, for an integer
// target: the nearest 64-bit float, truncated toward zero to a 64-bit
// integer, of which the low 32 bits are kept (3e9 gives -1294967296).  A
// value beyond the 64-bit integer range gives 0.  Reports 64 when the value
// is too large for a 64-bit float, or on characters left over after a
// complete number (1E5.5, 1-2-3).
std::int32_t integer_of_real_form(std::string_view token, ChannelStatement& statement);

// Any scanned token, for a real target: the nearest 32-bit float, subnormals
// included; a nonzero value below the smallest subnormal's reach gives zero
// with the value's sign.  Reports 64 when the value rounds to infinity, or on
// characters left over after a complete number.
float float_of_number(std::string_view token, ChannelStatement& statement);

// The nearest float to a short decimal: one division of two exact floats,
// which rounds the decimal value straight to the nearest, ties to even.
// The same value as float_of_number gives for the token.
float float_of_short_decimal(const ShortDecimal& number);

}  // namespace velk
