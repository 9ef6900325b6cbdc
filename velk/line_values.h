// What the table check sees in one line of the fault table, apart from what
// the reader takes of it: where its values stand, and the slips that the
// reader takes without a failure.  Values are separated as the reader
// separates them (blanks, tabs, one comma); a line with a repeat count, a
// slash, quoted text or a pair is not counted (`countable` false), since
// only the reader itself knows what those give.
#pragma once

#include <cstddef>
#include <string_view>

namespace velk {

struct LineValues {
  static constexpr std::size_t kKept = 12;
  std::size_t count = 0;            // values on the line (when countable)
  std::size_t begins[kKept] = {};   // where the first kKept of them begin
  std::size_t lengths[kKept] = {};  // and how long they are
  bool countable = true;
  std::size_t decimal_comma = std::string_view::npos;  // the first comma with a digit on each side
  std::size_t first_truth = std::string_view::npos;    // the index of the first truth value

  std::string_view value(std::string_view line, std::size_t index) const {
    return line.substr(begins[index], lengths[index]);
  }
};

// One pass over the line, for the lines that quick_look finds not plain,
// and for the columns of the findings.
LineValues line_values(std::string_view line);

// A first look at a line, in one pass without a branch per byte: how many
// values it holds, counted as line_values counts them (a comma is a
// separator), whether it is plain: only digits, points, signs, blanks,
// tabs and commas (no letter, no byte of the reader's own meaning), and
// whether it has a comma.  A plain line of a row's values needs no closer
// look than decimal_comma.
struct QuickLook {
  std::size_t values = 0;
  bool plain = true;
  bool comma = false;
};
QuickLook quick_look(std::string_view line);

// The first comma with a digit on each side (a decimal comma), or npos.
std::size_t decimal_comma(std::string_view line);

// A value that the reader takes as a truth value (T or F, or a period and
// one of them).
bool is_truth_value(std::string_view value);

// A number with a nonzero digit after its decimal point, where a count is
// read (3.0 is 3; 2.7 is read as 2).
bool has_fraction(std::string_view value);

// Whether the line holds values and every one is a number (the reader's
// syntax, no truth value).
bool only_numbers(std::string_view line);

// The first value of the line that is not a number by the reader's rules (a
// truth value counts as one), where a read failed with a syntax or a
// conversion error: its place, or npos when none is found.
std::size_t first_refused_value(std::string_view line);

}  // namespace velk
