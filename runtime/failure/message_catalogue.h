// The fixed table of message templates.  A template is a format string with
// %d (signed decimal) and %s (text) placeholders, ended by CR LF.
#pragma once

#include <string_view>

#include "runtime/failure/condition_code.h"

namespace velk {

// The run-time tag: the text that begins every message line.
inline constexpr const char* kRunTimeTag = "velk";

// The template for `code`, or an empty view when the catalogue has no entry
// for it (or its entry is longer than a template may be).
std::string_view find_template(CONDITION_CODE code);

// Longest template the reporter accepts; a longer one counts as not found.
inline constexpr std::size_t kMaxTemplateLength = 392;

// `text` when it is short enough to serve as a template, else an empty view.
std::string_view usable_template(std::string_view text);

// The word that names a severity in a message line ("info", "error", "severe").
std::string_view severity_word(Severity severity);

}  // namespace velk
