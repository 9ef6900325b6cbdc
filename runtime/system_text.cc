#include "runtime/system_text.h"

#include <string.h>

#include <string_view>

#include "runtime/bounded_text.h"
#include "runtime/message_catalogue.h"

namespace velk {

std::size_t format_system_text_line(int error, char* out, std::size_t capacity) {
  char text[1024];
  // The GNU strerror_r returns the text, which may not be `text` itself.
  const std::string_view system_text = ::strerror_r(error, text, sizeof text);

  BoundedText line(out, capacity);
  line.put(kRunTimeTag);
  line.put(": ");
  line.put(system_text.substr(0, kMaxSystemTextLength));
  line.put("\r\n");
  return line.size();
}

}  // namespace velk
