// The message line of a condition: the run-time tag, the severity word, the
// number and the catalogue template filled from the values.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "runtime/failure/condition_code.h"

namespace velk {

// A value for a template placeholder: %d takes an integer, %s a text (a
// file's name), shown with its control characters as '?' (put_shown_name).
struct MessageValue {
  MessageValue(int value) : is_text(false), integer(value) {}      // NOLINT: implicit by design
  MessageValue(const char* value) : is_text(true), text(value) {}  // NOLINT
  bool is_text;
  int integer = 0;
  const char* text = "";
};

// The longest message line: the tag, the severity, the number and a
// 392-character template filled with a channel number and a path of at most
// 256 characters.
inline constexpr std::size_t kLineCapacity = 2048;

// Composes the line for `code` into `out` (at most `capacity` bytes) and
// returns its length.  Needs no memory and is safe in a signal handler.
std::size_t compose_line(CONDITION_CODE code, std::initializer_list<MessageValue> values, char* out,
                         std::size_t capacity);

// Writes all of `bytes` to standard error, retrying after an interruption
// or while a non-blocking standard error is full; gives up silently when
// standard error itself fails, as there is nowhere left to tell.
void write_to_standard_error(const char* bytes, std::size_t length);

}  // namespace velk
