// What the harnesses that read whole fault files share about their inputs.
#pragma once

#include <cstring>
#include <string_view>

namespace velk::fuzz {

// The count is the first value of the first record that is not blank; it
// stays below 100000 unless that record holds a run of six or more digits
// or an exponent letter or sign right after a digit or point.
inline bool count_may_be_huge(std::string_view text) {
  std::string_view record;
  for (;;) {
    const std::size_t line_feed = text.find('\n');
    record = text.substr(0, line_feed);
    if (line_feed != std::string_view::npos && !record.empty() && record.back() == '\r') {
      record.remove_suffix(1);
    }
    if (record.find_first_not_of(" \t") != std::string_view::npos || line_feed == std::string_view::npos) {
      break;
    }
    text.remove_prefix(line_feed + 1);
  }
  std::size_t digit_run = 0;
  for (std::size_t i = 0; i < record.size(); ++i) {
    const char c = record[i];
    const bool digit = c >= '0' && c <= '9';
    digit_run = digit ? digit_run + 1 : 0;
    if (digit_run >= 6) return true;
    if (i > 0 && c != '\0' && std::strchr("DEQdeq+-", c) != nullptr) {
      const char before = record[i - 1];
      if ((before >= '0' && before <= '9') || before == '.') return true;
    }
  }
  return false;
}

}  // namespace velk::fuzz
