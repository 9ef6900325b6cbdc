/*
 * Formats a traceback as fixed-width text in the caller's buffer. The header fills whole columns,
 * while a row fills each column less its gap and then adds the gap, so both line up.
 */
#include "runtime/traceback/traceback_layout.h"

#include "runtime/failure/bounded_text.h"
#include "runtime/failure/shown_name.h"

namespace velk {
namespace {

constexpr std::string_view kUnknown = "Unknown";

// Digits are filled from the right, lowest four bits first, so leading zeros stay: 0x1A2B gives
// 00001A2B.
void put_hex8(BoundedText& out, std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char digits[8];
  for (int i = 7; i >= 0; --i) {
    digits[i] = kDigits[value & 0xFu];
    value >>= 4;
  }
  out.put(std::string_view(digits, sizeof digits));
}

// The image's file name in its column, as a message line shows a name: a
// program file may be named with bytes that a terminal takes as commands.
void put_image(BoundedText& out, std::string_view module) {
  // 19 less 2 leaves 17 bytes, counted on the name as shown, not on its raw bytes.
  constexpr std::size_t kWidth = kImageColumn - kColumnGap;
  char shown[kWidth];
  BoundedText name(shown, sizeof shown);
  put_shown_name(name, module.empty() ? kUnknown : module);
  out.put_left(std::string_view(shown, name.size()), kWidth);
}

}  // namespace

std::size_t write_traceback_header(char* out, std::size_t capacity) {
  BoundedText header(out, capacity);
  header.put_left("Image", kImageColumn);
  header.put_left("PC", kPcColumn);
  header.put_left("Routine", kRoutineColumn);
  header.put_left("Line", kLineColumn);
  header.put_left("Source", kSourceColumn);
  header.put("\n");
  return header.size();
}

std::size_t write_traceback_row(const TracebackRow& row, char* out, std::size_t capacity) {
  // Without a routine, the line and source show as unknown even if the row carries them.
  const bool known = !row.routine.empty();
  BoundedText text(out, capacity);
  put_image(text, row.module);
  text.put_blanks(kColumnGap);
  put_hex8(text, row.pc);
  text.put_blanks(kColumnGap);
  text.put_left(known ? row.routine : kUnknown, kRoutineColumn - kColumnGap);
  text.put_blanks(kColumnGap);
  if (known && row.line > 0) {
    char digits[16];
    BoundedText number(digits, sizeof digits);
    number.put_int(row.line);
    // The width is 12 - 2 = 10, just enough for the largest line, 2147483647.
    text.put_right(std::string_view(digits, number.size()), kLineColumn - kColumnGap);
  } else {
    text.put_right(kUnknown, kLineColumn - kColumnGap);
  }
  text.put_blanks(kColumnGap);
  // The last column needs no padding, so the source gets no width.
  text.put(known && !row.source.empty() ? row.source : kUnknown);
  text.put("\n");
  return text.size();
}

}  // namespace velk
