// Scanning an input record a machine word at a time.  read_record follows
// every record with kRecordPadding zero bytes, so a scan may load 8 bytes
// at any position up to the record's end without reading past its buffer.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace velk {

// Bytes that follow every record returned by read_record, zeros.
inline constexpr std::size_t kRecordPadding = 8;

// The 8 bytes at `p`, the first in the lowest byte on a little-endian
// machine.  `p` must lie within a record from read_record or at its end.
inline std::uint64_t load_record_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// `byte` in each of the 8 bytes of a word.
constexpr std::uint64_t every_byte(std::uint8_t byte) { return 0x0101010101010101u * byte; }

// 0x80 in each byte of `word` that is zero, 0 in the others, exactly (no
// carry crosses a byte).
constexpr std::uint64_t zero_bytes(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = every_byte(0x7F);
  return ~(((word & kLow7) + kLow7) | word) & every_byte(0x80);
}

// The first byte from `p` on that is neither a blank nor a tab, or `end`,
// the end of a record from read_record.  A word at a time: the record is
// followed by its padding.
inline const char* skip_record_blanks(const char* p, const char* end) {
  if constexpr (std::endian::native != std::endian::little) {
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    return p;
  } else {
    while (p != end) {
      const std::uint64_t word = load_record_word(p);
      const std::uint64_t blanks = zero_bytes(word ^ every_byte(' ')) | zero_bytes(word ^ every_byte('\t'));
      const std::uint64_t others = ~blanks & every_byte(0x80);
      if (others != 0) return std::min(p + std::countr_zero(others) / 8, end);
      p += 8;  // eight blanks: all inside the record, since the padding is zeros
    }
    return p;
  }
}

}  // namespace velk
