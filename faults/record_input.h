// Input records: a channel's text split at line feeds.
//
// A record is the bytes up to a line feed, without the line feed and without
// one carriage return directly before it; a carriage return anywhere else is
// an ordinary byte.  A last line without a line feed is a record all the
// same.  A record that is exactly one Ctrl-Z byte (after the carriage return
// is dropped) is the end of input, not data.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/channel.h"

namespace velk {

// Bytes that follow every record returned by read_record, zeros, so that a
// scan may load a machine word at any position up to the record's end.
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

// Takes the next record of the statement's channel into the channel's record
// buffer and returns it, followed by kRecordPadding zero bytes; the view
// stays valid until the next call for this channel.  The descriptor is read
// in blocks into the channel's input buffer.
//
// Failures, reported for the channel: no further record, 24; a failing
// system read, 39 with the system's error saved for its text line; no
// memory for the input block, 41; a record buffer that cannot grow, 22.  On the console input channel, an end of
// input or a failing read after the terminal has hung up is handed to the
// console-event handler as the closing of the console window instead.
std::string_view read_record(ChannelStatement& statement);

}  // namespace velk
