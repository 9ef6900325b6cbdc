#include "runtime/failure/shown_name.h"

#include <cstddef>

namespace velk {
namespace {

constexpr std::string_view kShownControl = "?";

bool is_continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence that `text` starts with (a lead
// byte 0xC2 or higher), or 0 when it starts with none: a stray continuation
// byte, a lead byte that no sequence has, or one cut short, overlong, of a
// surrogate or beyond U+10FFFF.
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // The range of the second byte that keeps the sequence shortest and in
  // range; the bytes after it take any continuation.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // shorter forms are overlong
    if (lead == 0xED) high = 0x9F;  // D800 to DFFF are surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || !is_continuation(byte(1), low, high)) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!is_continuation(byte(i))) return 0;
  }
  return length;
}

}  // namespace

void put_shown_name(BoundedText& out, std::string_view name) {
  std::size_t i = 0;
  while (i < name.size()) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) {
      out.put(kShownControl);
      ++i;
    } else if (byte < 0x80) {
      out.put(name.substr(i, 1));
      ++i;
    } else if (const std::size_t length = utf8_sequence_length(name.substr(i)); length > 0) {
      // U+0080 to U+009F, the C1 controls.
      const bool c1_control = byte == 0xC2 && static_cast<unsigned char>(name[i + 1]) <= 0x9F;
      out.put(c1_control ? kShownControl : name.substr(i, length));
      i += length;
    } else {
      // A byte outside any valid sequence: in 0x80 to 0x9F a C1 control to
      // a terminal that reads bytes as such.
      out.put(byte <= 0x9F ? kShownControl : name.substr(i, 1));
      ++i;
    }
  }
}

}  // namespace velk
