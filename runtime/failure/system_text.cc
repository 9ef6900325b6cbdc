#include "runtime/failure/system_text.h"

#include <string_view>

#include "runtime/failure/bounded_text.h"
#include "runtime/failure/message_catalogue.h"
#include "runtime/platform/platform.h"

namespace velk {

std::size_t format_system_text_line(int error, char* out, std::size_t capacity) {
  char text[kMaxSystemTextLength + 1];
  return format_text_line(platform_system_text(error, text, sizeof text), out, capacity);
}

std::size_t format_text_line(std::string_view text, char* out, std::size_t capacity) {
  BoundedText line(out, capacity);
  line.put(kRunTimeTag);
  line.put(": ");
  const std::string_view kept = text.substr(0, kMaxSystemTextLength);
  line.put(kept);
  // A system that ends its texts with a line end of its own keeps it.
  if (kept.empty() || kept.back() != '\n') line.put("\r\n");
  return line.size();
}

}  // namespace velk
