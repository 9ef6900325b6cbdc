// The peak ground acceleration of one fault at the site:
//   log10(PGA) = 0.216 (M - 6) - 0.038 - 0.777 log10(sqrt(D^2 + 5.48^2))
// with M the magnitude and D the site-to-source distance in km; PGA in g.
#pragma once

namespace velk {

// Every operation in double precision, rounding to nearest; the constants
// enter at their single-precision values.  Only the result is rounded to a
// 32-bit float.  Never fails: an overflow gives infinity, an underflow a
// subnormal or zero.  M 7.0 at 10 km gives 0x1.d19c7ep-3 (about 0.227349).
float boore_pga(float magnitude, float distance);

}  // namespace velk
