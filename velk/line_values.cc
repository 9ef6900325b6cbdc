#include "velk/line_values.h"

#include "faults/number_token.h"

namespace velk {
namespace {

bool separates(char c) { return c == ' ' || c == '\t' || c == ','; }

// What a byte is to the split of a line into values: a blank (blank or tab),
// a comma, a byte that the reader gives a meaning of its own (a repeat
// count, a slash, a quote, a parenthesis), or part of a value.
enum class ByteKind : unsigned char { ordinary, blank, comma, special };

constexpr auto kByteKinds = [] {
  struct Table {
    ByteKind kinds[256] = {};
  } table;
  table.kinds[static_cast<unsigned char>(' ')] = ByteKind::blank;
  table.kinds[static_cast<unsigned char>('\t')] = ByteKind::blank;
  table.kinds[static_cast<unsigned char>(',')] = ByteKind::comma;
  for (const char c : {'*', '/', '\'', '"', '(', ')'})
    table.kinds[static_cast<unsigned char>(c)] = ByteKind::special;
  return table;
}();

ByteKind kind_of(char c) { return kByteKinds.kinds[static_cast<unsigned char>(c)]; }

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
  const char* const data = line.data();
  const char* const end = data + line.size();
  const char* p = data;
  while (p != end) {
    while (p != end && kind_of(*p) == ByteKind::blank) ++p;
    if (p == end) break;
    if (*p == ',') {
      // One comma between values separates them; any other is a null value.
      if (p != data && p + 1 != end && is_digit(p[-1]) && is_digit(p[1]) &&
          values.decimal_comma == std::string_view::npos) {
        values.decimal_comma = static_cast<std::size_t>(p - data);
      }
      ++p;
      continue;
    }
    const char* const begin = p;
    for (;;) {
      while (p != end && kind_of(*p) == ByteKind::ordinary) ++p;
      if (p == end || kind_of(*p) != ByteKind::special) break;
      values.countable = false;
      ++p;
    }
    const std::string_view value(begin, static_cast<std::size_t>(p - begin));
    if (values.count < LineValues::kKept) {
      values.begins[values.count] = static_cast<std::size_t>(begin - data);
      values.lengths[values.count] = value.size();
    }
    if (values.first_truth == std::string_view::npos && !is_digit(*begin) && is_truth_value(value)) {
      values.first_truth = values.count;
    }
    ++values.count;
  }
  return values;
}

QuickLook quick_look(std::string_view line) {
  // Per byte: bit 0 a separator (blank, tab, comma), bit 1 not plain, bit 2
  // a comma.
  static constexpr auto kLook = [] {
    struct Table {
      unsigned char bits[256] = {};
    } table;
    for (auto& bits : table.bits) bits = 2;
    for (const char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', '+', '-'}) {
      table.bits[static_cast<unsigned char>(c)] = 0;
    }
    table.bits[static_cast<unsigned char>(' ')] = 1;
    table.bits[static_cast<unsigned char>('\t')] = 1;
    table.bits[static_cast<unsigned char>(',')] = 5;
    return table;
  }();
  std::size_t starts = 0;
  unsigned seen = 0;
  unsigned separator_before = 1;
  for (const char c : line) {
    const unsigned bits = kLook.bits[static_cast<unsigned char>(c)];
    const unsigned separator = bits & 1u;
    starts += separator_before & (separator ^ 1u);
    seen |= bits;
    separator_before = separator;
  }
  return {starts, (seen & 2u) == 0, (seen & 4u) != 0};
}

std::size_t decimal_comma(std::string_view line) {
  for (std::size_t at = line.find(','); at != std::string_view::npos; at = line.find(',', at + 1)) {
    if (at > 0 && at + 1 < line.size() && is_digit(line[at - 1]) && is_digit(line[at + 1])) return at;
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
  const std::size_t point = value.find('.');
  if (point == std::string_view::npos) return false;
  for (std::size_t i = point + 1; i < value.size() && is_digit(value[i]); ++i) {
    if (value[i] != '0') return true;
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
    while (i < line.size() && separates(line[i])) ++i;
    // A slash ends the read: what follows it is never looked at.
    if (i == line.size() || line[i] == '/') break;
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
