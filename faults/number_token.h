// The syntax of number tokens in free-format input.
//
// A number is an optional sign, digits with at most one decimal point among
// them, and an optional exponent: an exponent letter (D, E or Q in either
// case) followed by an optional sign and digits, or a sign directly after
// the digits followed by digits (1.5-3 is 1.5E-3, 1+2 is 1E2).  An exponent
// letter without digits is exponent 0.  Their conversion to targets is in
// number_conversion.h.
#pragma once

#include <cstdint>

namespace velk {

class ChannelStatement;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_sign(char c) { return c == '+' || c == '-'; }
inline bool is_exponent_letter(char c) {
  switch (c) {
    case 'D':
    case 'd':
    case 'E':
    case 'e':
    case 'Q':
    case 'q': return true;
    default: return false;
  }
}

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
// A token of the common short form also gets its exact value.  Reports
// Message::syntax_error for the channel when the token holds any character
// other than digits, signs, a decimal point and exponent letters, a sign
// with no digit since the sign before it, a second decimal point, a second
// exponent letter, an exponent letter with no digit since the token's start
// or the last sign, no digit after its last sign, or no digit at all (an
// empty token too).
NumberToken scan_number_token(const char* begin, const char* end, ChannelStatement& statement);

}  // namespace velk
