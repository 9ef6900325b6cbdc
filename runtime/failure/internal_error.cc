#include "runtime/failure/internal_error.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "runtime/failure/message_line.h"

namespace velk {
namespace {

// Appends what fits of `text` at `length` in `line`.
std::size_t append(char* line, std::size_t capacity, std::size_t length, const char* text) {
  const std::size_t room = capacity - length;
  const std::size_t size = std::min(std::strlen(text), room);
  std::memcpy(line + length, text, size);
  return length + size;
}

}  // namespace

void internal_error(const char* what, const char* file, unsigned line) {
  // Composed on the stack and written at once: the line may be written
  // from a signal handler, in the middle of whatever it interrupted.
  char text[512];
  constexpr std::size_t kRoom = sizeof text - 1;  // the newline always fits
  std::size_t length = append(text, kRoom, 0, "velk: internal error: ");
  length = append(text, kRoom, length, what);
  length = append(text, kRoom, length, " at ");
  length = append(text, kRoom, length, file);
  length = append(text, kRoom, length, ":");
  // The line number's digits, from the last one back.
  char digits[12];
  std::size_t first = sizeof digits - 1;
  digits[first] = '\0';
  unsigned number = line;
  do {
    digits[--first] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0 && first > 0);
  length = append(text, kRoom, length, digits + first);
  text[length++] = '\n';
  write_to_standard_error(text, length);
  std::abort();  // the one abort of the program: a defect ends it here
}

}  // namespace velk
