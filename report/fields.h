// The field kinds of a laid-out record and what each writes.  Every field
// occupies exactly its width, whatever the value; a number too wide for its
// field shows as asterisks, which is not a failure.
//
//   TEXT(6)    "Fault"     -> " Fault"     (right-justified, cut on the right)
//   INT(3)     -12         -> "-12"        1000 -> "***"
//   FIXED(5,3) 0.0625f     -> "0.062"      (exact value, ties to even)
//   FIXED(5,3) -0.123f     -> "-.123"      (no room for the leading zero)
//   FIXED(5,3) -0.0004f    -> "0.000"      (rounds to zero: no sign)
//   FIXED(5,3) NaN         -> " NaN "      infinity, subnormal -> "*****"
#pragma once

#include <cstdint>
#include <string_view>

#include "report/short_moves.h"

namespace velk {

struct Field {
  enum class Kind { text, integer, fixed, blanks };
  Kind kind;
  int width;
  int decimals = 0;
};

constexpr Field TEXT(int w) { return {Field::Kind::text, w}; }
constexpr Field INT(int w) { return {Field::Kind::integer, w}; }
constexpr Field FIXED(int w, int d) { return {Field::Kind::fixed, w, d}; }
constexpr Field BLANKS(int n) { return {Field::Kind::blanks, n}; }

// Each writer fills exactly `width` bytes at `out`.  The text and blank
// writers are inline, so that a layout fixed at the call lays them out in a
// store or two.
inline void write_text_field(char* out, int width, std::string_view text) {
  const auto w = static_cast<std::size_t>(width);
  const std::size_t shown = text.size() < w ? text.size() : w;
  char* const start = out + (w - shown);
  fill_short(out, start - out, kEightBlanks);
  copy_short(start, text.data(), shown);
}
inline void write_blank_field(char* out, int width) { fill_short(out, width, kEightBlanks); }
void write_int_field(char* out, int width, std::int32_t value);
void write_fixed_field(char* out, int width, int decimals, float value);

}  // namespace velk
