#include "velk/line_values.h"

#include "faults/number_token.h"

namespace velk {
namespace {

bool separates(char c) { return c == ' ' || c == '\t' || c == ','; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A number as the reader's scan has it (faults/number_token.h): a sign,
// digits with at most one point, then an exponent letter with an optional
// sign and digits, or a sign and digits.
bool is_number(std::string_view value) {
  std::size_t i = 0;
  const std::size_t n = value.size();
  if (i < n && is_sign(value[i])) ++i;
  bool digit = false;
  bool point = false;
  for (; i < n; ++i) {
    if (is_digit(value[i])) {
      digit = true;
    } else if (value[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digit) return false;
  if (i == n) return true;
  if (is_exponent_letter(value[i])) ++i;
  if (i < n && is_sign(value[i])) ++i;
  if (i == n) return is_exponent_letter(value[n - 1]);
  for (; i < n; ++i) {
    if (!is_digit(value[i])) return false;
  }
  return true;
}

}  // namespace

LineValues line_values(std::string_view line) {
  LineValues values;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i < line.size() && line[i] == ',') {
      // One comma between values separates them; any other is a null value.
      ++i;
      continue;
    }
    if (i == line.size()) break;
    const std::size_t begin = i;
    while (i < line.size() && !separates(line[i])) {
      const char c = line[i];
      if (c == '*' || c == '/' || c == '\'' || c == '"' || c == '(' || c == ')') values.countable = false;
      ++i;
    }
    if (values.count < LineValues::kKept) {
      values.begins[values.count] = begin;
      values.lengths[values.count] = i - begin;
    }
    ++values.count;
  }
  return values;
}

std::size_t decimal_comma(std::string_view line) {
  for (std::size_t i = 1; i + 1 < line.size(); ++i) {
    if (line[i] == ',' && is_digit(line[i - 1]) && is_digit(line[i + 1])) return i;
  }
  return std::string_view::npos;
}

bool is_truth_value(std::string_view value) {
  if (!value.empty() && value[0] == '.') value.remove_prefix(1);
  if (value.empty()) return false;
  const char c = value[0];
  return c == 'T' || c == 't' || c == 'F' || c == 'f';
}

bool has_fraction(std::string_view value) {
  for (const char c : value) {
    if (c == '.' || is_exponent_letter(c)) return true;
  }
  return false;
}

bool only_numbers(std::string_view line) {
  const LineValues values = line_values(line);
  if (values.count == 0 || !values.countable || values.count > LineValues::kKept) return false;
  for (std::size_t i = 0; i < values.count; ++i) {
    if (!is_number(values.value(line, i))) return false;
  }
  return true;
}

std::size_t first_refused_value(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (separates(line[i]) || line[i] == '/')) ++i;
    if (i == line.size()) break;
    const std::size_t begin = i;
    while (i < line.size() && !separates(line[i])) ++i;
    std::string_view value = line.substr(begin, i - begin);
    // r*value: the value after the count is what is judged.
    if (const std::size_t star = value.find('*'); star != std::string_view::npos) {
      if (!is_number(value.substr(0, star))) return begin;
      value.remove_prefix(star + 1);
      if (value.empty()) continue;
    }
    if (!is_number(value) && !is_truth_value(value)) return begin;
  }
  return std::string_view::npos;
}

}  // namespace velk
