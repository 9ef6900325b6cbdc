/*
 * Lays out the traceback as fixed-width text: one function writes the titles, the other a frame's
 * row, and each returns the bytes written so that the caller can put the next row right after.
 * Column widths include the gap, so fields line up under their titles.
 */
#include "runtime/traceback/traceback_layout.h"

#include "runtime/failure/bounded_text.h"

namespace velk {
namespace {

constexpr std::string_view kUnknown = "Unknown";

// Fills from the right, lowest four bits first, and keeps leading zeros: 0x1A2B gives 00001A2B,
// which with the gap fills the PC column's 10.
void put_hex8(BoundedText& out, std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char digits[8];
  for (int i = 7; i >= 0; --i) {
    digits[i] = kDigits[value & 0xFu];
    value >>= 4;
  }
  out.put(std::string_view(digits, sizeof digits));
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
  const bool known = !row.routine.empty();
  BoundedText text(out, capacity);
  text.put_left(row.module.empty() ? kUnknown : row.module, kImageColumn - kColumnGap);
  text.put_blanks(kColumnGap);
  put_hex8(text, row.pc);
  text.put_blanks(kColumnGap);
  text.put_left(known ? row.routine : kUnknown, kRoutineColumn - kColumnGap);
  text.put_blanks(kColumnGap);
  if (known && row.line > 0) {
    char digits[16];
    BoundedText number(digits, sizeof digits);
    number.put_int(row.line);
    text.put_right(std::string_view(digits, number.size()), kLineColumn - kColumnGap);
  } else {
    text.put_right(kUnknown, kLineColumn - kColumnGap);
  }
  text.put_blanks(kColumnGap);
  text.put(known && !row.source.empty() ? row.source : kUnknown);
  text.put("\n");
  return text.size();
}

}  // namespace velk
