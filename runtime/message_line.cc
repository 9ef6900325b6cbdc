/*
 * Builds a run-time message line from a condition code and its values, and writes bytes to
 * standard error. The line goes into a buffer of the caller's: tag, severity word and number
 * first, then the catalogue's template with its placeholders filled. The string form runs the same
 * composition over a local buffer and copies the result.
 */
#include "runtime/message_line.h"

#include <unistd.h>

#include <string_view>

#include "runtime/bounded_text.h"
#include "runtime/descriptor_wait.h"
#include "runtime/message_catalogue.h"

namespace velk {
namespace {

// Fills the template's %d and %s placeholders from the values in order.
void fill_template(BoundedText& out, std::string_view text,
                   std::initializer_list<MessageValue> values) {
  const MessageValue* value = values.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The value's own kind decides how it is put, not the letter: %d and %s act alike.
    // Placeholders beyond the last value vanish; surplus values are ignored.
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 'd' || text[i + 1] == 's')) {
      if (value != values.end()) {
        if (value->is_text) {
          out.put(value->text != nullptr ? value->text : "");
        } else {
          out.put_int(value->integer);
        }
        ++value;
      }
      // Steps over the letter: for a placeholder at 4, the loop resumes at 6.
      ++i;
      continue;
    }
    out.put(text.substr(i, 1));
  }
}

}  // namespace

std::size_t compose_line(CONDITION_CODE code, std::initializer_list<MessageValue> values, char* out,
                         std::size_t capacity) {
  BoundedText line(out, capacity);
  line.put(kRunTimeTag);
  line.put(": ");
  line.put(severity_word(severity_of(code)));
  line.put(" (");
  line.put_int(static_cast<long>(message_number_of(code)));
  line.put("): ");
  const std::string_view text = find_template(code);
  if (text.empty()) {
    line.put("Message not found\n");
  } else {
    fill_template(line, text, values);
  }
  return line.size();
}

std::string compose_message_line(CONDITION_CODE code, std::initializer_list<MessageValue> values) {
  char line[kLineCapacity];
  return std::string(line, compose_line(code, values, line, sizeof line));
}

void write_to_standard_error(const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, bytes, length);
    if (written < 0 && (errno == EINTR || (is_not_ready(errno) && wait_until_ready(STDERR_FILENO, POLLOUT)))) {
      continue;
    }
    if (written <= 0) return;  // standard error itself is gone: nowhere left to tell
    // A short write goes on with the rest: 4 of 10 bytes taken leaves 6.
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}


}  // namespace velk
