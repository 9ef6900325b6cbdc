#include "runtime/failure/message_line.h"

#include <string_view>

#include "runtime/failure/bounded_text.h"
#include "runtime/failure/message_catalogue.h"
#include "runtime/failure/shown_name.h"
#include "runtime/platform/platform.h"

namespace velk {
namespace {

// Fills the template's %d and %s placeholders from the values in order.  A
// text is a file's name (or a console event's word), which may hold any
// byte but the terminator: it is shown without its control characters.
void fill_template(BoundedText& out, std::string_view text, std::initializer_list<MessageValue> values) {
  const MessageValue* value = values.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 'd' || text[i + 1] == 's')) {
      if (value != values.end()) {
        if (value->is_text) {
          put_shown_name(out, value->text != nullptr ? value->text : "");
        } else {
          out.put_int(value->integer);
        }
        ++value;
      }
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

void write_to_standard_error(const char* bytes, std::size_t length) {
  // A failure of standard error itself is not reported: there is nowhere
  // left to tell.
  std::size_t written = 0;
  platform_write_all(platform_standard_handle(StandardStream::error), bytes, length, written);
}

}  // namespace velk
