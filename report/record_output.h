// Writing output records.  A record is one line ended by carriage return
// and line feed, handed to the operating system in one write the moment it
// is complete: nothing is held back across records.  A write the system
// refuses ends the run with message 38 on the channel.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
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

// Writes one record laid out in `layout`'s fields, side by side from column
// 1; value fields take `values` in order.  Channel -1 is the console output
// (standard output, connected on first use); any other must be open.
void LAID_OUT_WRITE(int channel_number, std::initializer_list<Field> layout,
                    std::initializer_list<FieldValue> values);

// Writes one free-format record: one blank, then the text if there is one.
void FREE_WRITE(int channel_number, std::optional<std::string_view> item = std::nullopt);

}  // namespace velk
