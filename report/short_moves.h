// Moves and fills of a few bytes, as a field needs them, in word-sized
// moves rather than calls into the C library, which cost more than the
// bytes of a narrow field.  Inline: with a width and a text known at the
// call, each becomes a store or two.
#pragma once

#include <cstddef>
#include <cstring>

namespace velk {

// Moves `n` bytes from `from` to `out` (which do not overlap), the last
// moves overlapping the ones before.
inline void copy_short(char* out, const char* from, std::size_t n) {
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) std::memcpy(out + i, from + i, 8);
    std::memcpy(out + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, from, 4);
    std::memcpy(out + n - 4, from + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(out, from, 2);
    std::memcpy(out + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    *out = *from;
  }
}

inline constexpr char kEightBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
inline constexpr char kEightAsterisks[8] = {'*', '*', '*', '*', '*', '*', '*', '*'};

// One character, given eight times in `eight`, in the `n` bytes at `out`
// (none when `n` is not positive).  A count rather than an end, which
// would be a pointer into bytes not written yet.  Every move takes the
// first bytes of `eight`, which are all that one character, so no move
// reads from an offset into it.
inline void fill_short(char* out, std::ptrdiff_t n, const char (&eight)[8]) {
  if (n <= 0) return;  // the common case of a field its text fills
  if (n > 16) {
    std::memset(out, eight[0], static_cast<std::size_t>(n));
  } else if (n >= 8) {
    std::memcpy(out, eight, 8);
    std::memcpy(out + n - 8, eight, 8);
  } else if (n >= 4) {
    std::memcpy(out, eight, 4);
    std::memcpy(out + n - 4, eight, 4);
  } else if (n >= 2) {
    std::memcpy(out, eight, 2);
    std::memcpy(out + n - 2, eight, 2);
  } else {
    *out = eight[0];
  }
}

}  // namespace velk
