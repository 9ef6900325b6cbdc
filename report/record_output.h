// Writing output records.  A record is one line ended by carriage return
// and line feed, handed to the operating system in one write the moment it
// is complete: nothing is held back across records.  A write the system
// refuses ends the run with Message::write_error on the channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "report/fields.h"

namespace velk {

// One value of a laid-out write: text, integer or real, matching the kind of
// the value field that takes it.
struct FieldValue {
  FieldValue(std::string_view value) : text(value) {}  // NOLINT: implicit by design
  FieldValue(const char* value) : text(value) {}       // NOLINT
  FieldValue(std::int32_t value) : integer(value) {}   // NOLINT
  FieldValue(float value) : real(value) {}             // NOLINT
  std::string_view text;
  std::int32_t integer = 0;
  float real = 0.0f;
};

namespace record_output_detail {

// Records up to this length, terminator included (every record the program
// writes), are laid out on the caller's stack.
inline constexpr std::size_t kShortRecord = 128;

// Lays out the fields side by side from `out`.  Unrolled, so that where
// the layout is fixed at the call (always, in the program) each field's
// writer is called directly with its width.
[[gnu::always_inline]] inline void lay_out_fields(char* out, std::initializer_list<Field> layout,
                                                  std::initializer_list<FieldValue> values) {
  const FieldValue* value = values.begin();
#pragma GCC unroll 16
  for (const Field& field : layout) {
    switch (field.kind) {
      case Field::Kind::text: write_text_field(out, field.width, (value++)->text); break;
      case Field::Kind::integer: write_int_field(out, field.width, (value++)->integer); break;
      case Field::Kind::fixed: write_fixed_field(out, field.width, field.decimals, (value++)->real); break;
      case Field::Kind::blanks: write_blank_field(out, field.width); break;
    }
    out += field.width;
  }
}

// Ends the record of `length` bytes laid out in `record` (which has room
// for the terminator) and hands it to the channel.
void write_short_record(int channel_number, char* record, std::size_t length);

// A record too long for the stack: laid out in the channel's record buffer.
void write_long_record(int channel_number, std::size_t length, std::initializer_list<Field> layout,
                       std::initializer_list<FieldValue> values);

}  // namespace record_output_detail

// Writes one record laid out in `layout`'s fields, side by side from column
// 1; value fields take `values` in order.  Channel -1 is the console output
// (standard output, connected on first use); any other must be open.
// Always inline: the layout is then known where the fields are laid out.
[[gnu::always_inline]] inline void LAID_OUT_WRITE(int channel_number, std::initializer_list<Field> layout,
                                                  std::initializer_list<FieldValue> values) {
  using namespace record_output_detail;
  std::size_t length = 0;
#pragma GCC unroll 16
  for (const Field& field : layout) length += static_cast<std::size_t>(field.width);
  if (length + 2 > kShortRecord) return write_long_record(channel_number, length, layout, values);
  char record[kShortRecord];
  lay_out_fields(record, layout, values);
  write_short_record(channel_number, record, length);
}

// Writes one free-format record: one blank, then the text (none when it is
// empty).
void FREE_WRITE(int channel_number, std::string_view item = {});

}  // namespace velk
