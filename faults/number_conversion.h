// The conversion of scanned number tokens (number_token.h) to 32-bit integer
// and 32-bit float targets.  Decimal values are rounded once, straight to
// the target format, to nearest with ties to even.
#pragma once

#include <cstdint>
#include <string_view>

#include "faults/number_token.h"

namespace velk {

class ChannelStatement;

// The exact value of a scanned token of integer form.  Reports
// Message::conversion_error when a sign stands anywhere but in front (1-2)
// or the value lies outside the 32-bit range.
std::int32_t integer_of_integer_form(std::string_view token, ChannelStatement& statement);

// A scanned token with a decimal point or exponent letter, for an integer
// target: the nearest 64-bit float, truncated toward zero to a 64-bit
// integer, of which the low 32 bits are kept (3e9 gives -1294967296).  A
// value beyond the 64-bit integer range gives 0.  Reports
// Message::conversion_error when the value is too large for a 64-bit float,
// or on characters left over after a complete number (1E5.5, 1-2-3).
std::int32_t integer_of_real_form(std::string_view token, ChannelStatement& statement);

// Any scanned token, for a real target: the nearest 32-bit float, subnormals
// included; a nonzero value below the smallest subnormal's reach gives zero
// with the value's sign.  Reports Message::conversion_error when the value
// rounds to infinity, or on characters left over after a complete number.
float float_of_number(std::string_view token, ChannelStatement& statement);

// The nearest float to a short decimal: one division of two exact floats,
// which rounds the decimal value straight to the nearest, ties to even.
// The same value as float_of_number gives for the token.
float float_of_short_decimal(const ShortDecimal& number);

}  // namespace velk
