// The identity of a failure or notice: severity in bits 31-30, message
// number in bits 15-0.  A severe condition's code is 0xC0000000 plus its
// number, and the process exit status is the low 8 bits of the code.
#pragma once

#include <cstdint>

namespace velk {

using CONDITION_CODE = std::uint32_t;

enum class Severity : std::uint32_t { success = 0, info = 1, error = 2, severe = 3 };

// Every message number the program can raise.  The catalogue is a switch
// over this enum with no default, so a number without text is a warning.
enum class Message : std::uint16_t {
  file_access_denied = 9,
  cannot_overwrite = 10,
  record_too_long = 22,
  end_of_file = 24,
  close_error = 28,
  file_not_found = 29,
  open_failure = 30,
  write_error = 38,
  read_error = 39,
  no_virtual_memory = 41,
  no_such_device = 42,
  file_name_error = 43,
  syntax_error = 59,
  conversion_error = 64,
  already_allocated = 151,
  console_event_abort = 200,
};

constexpr CONDITION_CODE make_code(Severity severity, Message number) {
  return (static_cast<std::uint32_t>(severity) << 30) | static_cast<std::uint16_t>(number);
}
constexpr CONDITION_CODE severe(Message number) { return make_code(Severity::severe, number); }

constexpr Severity severity_of(CONDITION_CODE code) { return static_cast<Severity>(code >> 30); }
constexpr unsigned message_number_of(CONDITION_CODE code) { return code & 0xFFFFu; }

}  // namespace velk
