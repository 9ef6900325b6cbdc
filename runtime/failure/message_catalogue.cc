/*
 * Turns a condition code into its message template, or into an empty view that callers read as not
 * found. A lookup passes only if the code's spare bits are clear, its number has text, its
 * severity is the catalogued one and the text is short enough. The templates are string literals,
 * so the views stay valid for the whole run and need no memory.
 */
#include "runtime/failure/message_catalogue.h"

namespace velk {
namespace {

std::string_view template_text(Message number) {
  switch (number) {
    case Message::file_access_denied: return "permission to access file denied, unit %d, file %s\r\n";
    case Message::cannot_overwrite: return "cannot overwrite existing file, unit %d, file %s\r\n";
    case Message::record_too_long: return "input record too long, unit %d, file %s\r\n";
    case Message::end_of_file: return "end-of-file during read, unit %d, file %s\r\n";
    case Message::close_error: return "CLOSE error, unit %d, file %s\r\n";
    case Message::file_not_found: return "file not found, unit %d, file %s\r\n";
    case Message::open_failure: return "open failure, unit %d, file %s\r\n";
    case Message::write_error: return "error during write, unit %d, file %s\r\n";
    case Message::read_error: return "error during read, unit %d, file %s\r\n";
    case Message::no_virtual_memory: return "insufficient virtual memory\r\n";
    case Message::no_such_device: return "no such device, unit %d, file %s\r\n";
    case Message::file_name_error: return "file name specification error, unit %d, file %s\r\n";
    case Message::syntax_error: return "list-directed I/O syntax error, unit %d, file %s\r\n";
    case Message::conversion_error: return "input conversion error, unit %d, file %s\r\n";
    case Message::already_allocated: return "allocatable array is already allocated\r\n";
    case Message::console_event_abort: return "program aborting due to %s event\r\n";
  }
  // Reached for a number outside the enum, since find_template casts whatever the low 16 bits
  // hold.
  return {};
}

// Each number has exactly one severity in the catalogue.
Severity catalogued_severity(Message number) {
  return number == Message::console_event_abort ? Severity::error : Severity::severe;
}

}  // namespace

std::string_view find_template(CONDITION_CODE code) {
  // Bits 16 to 29 belong to no field: without this test 0xC001001D would pass as number 29.
  if ((code & 0x3FFF0000u) != 0) return {};
  const auto number = static_cast<Message>(message_number_of(code));
  const std::string_view text = template_text(number);
  // Number 200 is found as 0x800000C8 (error), but 0xC00000C8 (severe) gives an empty view.
  if (catalogued_severity(number) != severity_of(code)) return {};
  return usable_template(text);
}

std::string_view usable_template(std::string_view text) {
  return text.size() > kMaxTemplateLength ? std::string_view() : text;
}

std::string_view severity_word(Severity severity) {
  switch (severity) {
    case Severity::info: return "info";
    case Severity::error: return "error";
    case Severity::severe: return "severe";
    case Severity::success: return "success";
  }
  // severity_of yields only 0 to 3, all handled above.
  return "success";
}

}  // namespace velk
