/*
 * Reads a fault table with the same reader, in the same order, as a run does, and reports what
 * would stop the run or be read differently than it looks. The records taken and the failure of a
 * read land in one shared object instead of ending the process, so the check can go on after an
 * error. The order is count, three skipped records, rows, then lines beyond the count. The
 * findings go out as they are met, while counters, ranges and the largest PGA build up for the
 * summary. The first error's line and message number are kept for the verdict.
 */
#include "velk/table_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "faults/fault_table.h"
#include "faults/free_read.h"
#include "faults/read_failure.h"
#include "gmpe/boore_pga.h"
#include "report/fields.h"
#include "runtime/channels/channel.h"
#include "runtime/channels/channel_numbers.h"
#include "runtime/channels/file_channel.h"
#include "runtime/failure/condition_code.h"
#include "runtime/platform/platform.h"
#include "velk/check_output.h"
#include "velk/line_values.h"
#include "velk/seen_fault_numbers.h"

namespace velk {
namespace {

constexpr std::size_t kRowValues = 8;
// Where a row's fault number, M and D stand among its values.
constexpr std::size_t kFaultNumberValue = 0;
// These places follow the order of the targets in read_row: M is the sixth value and D the eighth,
// counted here from 0. A change to that list has to be made here too.
constexpr std::size_t kMagnitudeValue = 5;
constexpr std::size_t kDistanceValue = 7;
// The relationship's sources: data thin out beyond 80 km and end at 100 km.
constexpr float kThinDataKm = 80.0f;
constexpr float kDataEndKm = 100.0f;
// The findings of one kind shown in full; the rest are counted.
constexpr std::int64_t kShownPerKind = 20;

// The values index of_kind_, and the last one, kinds, gives that array its size, so a new kind
// goes before it.
enum class Kind {
  refused,
  decimal_comma,
  next_line,
  left_over,
  skipped_blank,
  skipped_numbers,
  count_fraction,
  count_none,
  beyond_count,
  truth_value,
  unshown_number,
  same_number,
  distance_beyond,
  negative_distance,
  unshown_pga,
  kinds
};

// The records of the read in progress, as the reader takes them, each with
// its line number.
// The message a run ends with when it cannot open the table, by the
// platform's kind of the open's failure (runtime/channels/file_channel.h).
Message open_failure_message(SystemError error) {
  switch (platform_classify_open_error(error)) {
    case OpenFailureKind::not_found: return Message::file_not_found;
    case OpenFailureKind::access_denied: return Message::file_access_denied;
    case OpenFailureKind::no_device: return Message::no_such_device;
    case OpenFailureKind::exists: return Message::cannot_overwrite;
    case OpenFailureKind::bad_name: return Message::file_name_error;
    case OpenFailureKind::too_many_open:
    case OpenFailureKind::other: return Message::open_failure;
  }
  // Reached only when the classification returns a value outside the enumerators, which a C++
  // enumeration can hold.
  return Message::open_failure;
}

// The digits and points on each side of the comma at `comma`.
std::string_view number_around(std::string_view line, std::size_t comma) {
  // Signs and blanks end the number, and so does a second comma: in "1 6,5 20" the comma gives
  // "6,5". The result is cut at 40 bytes to keep the finding short.
  auto in_number = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
  std::size_t begin = comma;
  while (begin > 0 && in_number(line[begin - 1])) --begin;
  std::size_t end = comma + 1;
  while (end < line.size() && in_number(line[end])) ++end;
  return line.substr(begin, std::min<std::size_t>(end - begin, 40));
}

// Whether FIXED(5,3) shows `pga` as *****: the field writer decides, asked
// only about values that may not fit (from 9.99 up, from -0.99 down, and
// what is not a normal number: infinities, subnormals).
bool shown_as_stars(float pga) {
  // A quick way out for ordinary values, which skips the formatting: 0.35 returns here, while
  // 9.992 goes on to the field writer, since rounding decides whether it fits.
  if (pga < 9.99f && pga > -0.99f && (pga == 0.0f || std::fabs(pga) >= 0x1p-126f || std::isnan(pga))) {
    return false;
  }
  char shown[5];
  write_fixed_field(shown, 5, 3, pga);
  return std::string_view(shown, 5) == "*****";
}

// Receives the records that the reader takes and keeps the text of the current read's first 16.
// The texts lie end to end in one buffer and are found by offset, so the buffer can move when it
// grows. A view given out by record() or last() holds only until the next read.
class TakenLines final : public ReadRedirect {
 public:
  ~TakenLines() override { std::free(text_); }

  void record_taken(std::string_view record) override {
    // Counted before the test for room, so that line numbers stay right when a read takes more
    // records than are kept.
    ++lines_;
    if (taken_ == kKept) return;
    if (used_ + record.size() > capacity_) grow(used_ + record.size());
    // An empty first record may arrive while the buffer is still null, and memcpy must not be
    // given a null pointer even for zero bytes.
    if (!record.empty()) std::memcpy(text_ + used_, record.data(), record.size());
    begins_[taken_] = used_;
    lengths_[taken_] = record.size();
    used_ += record.size();
    ++taken_;
  }

  // Before a read: forgets the last read's records and failure.
  void start_read() {
    clear();
    taken_ = 0;
    // The buffer itself stays for the next read, so a table of similar lines soon needs no more
    // memory.
    used_ = 0;
  }

  // Lines taken so far in the file, and by this read (of which the first
  // kKept are kept).
  std::int64_t lines() const { return lines_; }
  std::size_t taken() const { return taken_; }
  std::string_view record(std::size_t index) const { return {text_ + begins_[index], lengths_[index]}; }
  std::string_view last() const { return taken_ == 0 ? std::string_view() : record(taken_ - 1); }

 private:
  static constexpr std::size_t kKept = 16;

  void grow(std::size_t needed) {
    // Doubling from 256 keeps the number of reallocations low: a need of 600 bytes gives 1024.
    std::size_t capacity = capacity_ == 0 ? 256 : capacity_;
    while (capacity < needed) capacity *= 2;
    char* grown = static_cast<char*>(std::realloc(text_, capacity));
    if (grown == nullptr) fail_check("no memory for the lines of a row");
    text_ = grown;
    capacity_ = capacity;
  }

  std::int64_t lines_ = 0;
  char* text_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::size_t begins_[kKept] = {};
  std::size_t lengths_[kKept] = {};
  std::size_t taken_ = 0;
};

struct Range {
  bool any = false;
  float least = 0.0f;
  float most = 0.0f;
  void take(float value) {
    // A NaN taken first would stay as both ends, since later comparisons with it are false.
    if (std::isnan(value)) return;
    if (!any || value < least) least = value;
    if (!any || value > most) most = value;
    any = true;
  }
};

// One check of one table, meant for a single call of run(). The file name is held as a view, so
// its text must outlive the object.
class TableCheck {
 public:
  TableCheck(std::string_view file, CheckOutput& out) : file_(file), out_(out) {}

  CheckVerdict run(const char* name);

 private:
  void read_count();
  void read_skipped_records();
  void allocate_as_a_run();
  void read_rows();
  bool read_row(std::int64_t row);
  bool pga_may_matter(const FAULT_SOURCE& fault) const;
  void read_beyond_count();
  void write_summary();

  // A read of the table under the redirect: false when it failed.
  bool read(std::initializer_list<ReadTarget> targets) {
    // The last read's records and failure are dropped first; otherwise an old failure would make
    // this read look failed too.
    lines_.start_read();
    FREE_READ(kFaultFileChannel, targets);
    return !lines_.failed();
  }

  void error(unsigned message, std::int64_t line, std::string_view text, std::string_view source = {},
             std::size_t column = std::string_view::npos);
  // A warning of `kind`, counted, and shown when it is among the first
  // kShownPerKind of its kind.  A text that has to be built is built only
  // where counts_shown() says it is shown, and given to shown_warning().
  void warning(Kind kind, std::int64_t line, std::string_view text, std::string_view source = {},
               std::size_t column = std::string_view::npos);
  // Counts as well as asks, so it must be called once per warning and stand last in a condition,
  // after the tests that decide whether there is a warning at all.
  bool counts_shown(Kind kind);
  void shown_warning(std::int64_t line, std::string_view text, std::string_view source, std::size_t column) {
    finding("warning", line, text, source, column);
  }
  void finding(std::string_view severity, std::int64_t line, std::string_view text, std::string_view source,
               std::size_t column);
  void refused_read(std::string_view what);
  void note_going_on(std::string_view how);

  std::string_view file_;
  CheckOutput& out_;
  TakenLines lines_;
  std::int32_t count_ = 0;
  // Stays false when the count cannot be read; the rows are then read up to the end of the file,
  // and reaching that end is no error.
  bool count_known_ = false;
  std::int64_t count_line_ = 0;
  std::int64_t errors_ = 0;
  std::int64_t warnings_ = 0;
  std::int64_t first_error_line_ = 0;
  unsigned first_error_message_ = 0;
  std::int64_t of_kind_[static_cast<int>(Kind::kinds)] = {};
  std::int64_t not_shown_ = 0;
  std::int64_t faults_read_ = 0;
  Range magnitudes_;
  Range distances_;
  float pga_max_ = 0.0f;  // as a run keeps it: from zero, strictly greater
  std::int64_t pga_max_line_ = 0;
  std::int32_t pga_max_fault_ = 0;
  // The M and |D| of the fault that gives the largest PGA so far (none: no
  // M is at most NaN).
  float pga_max_magnitude_ = std::numeric_limits<float>::quiet_NaN();
  float pga_max_distance_ = 0.0f;
  SeenFaultNumbers seen_;
};

void TableCheck::finding(std::string_view severity, std::int64_t line, std::string_view text,
                         std::string_view source, std::size_t column) {
  Words words;
  words << text;
  // A run would have stopped at the first error, so findings on other lines are marked as lying
  // past that point. The first error is recorded before it is printed, so it does not get the mark
  // itself.
  if (errors_ > 0 && line != first_error_line_) words << " (after the first error)";
  if (column == std::string_view::npos) {
    out_.finding(line, severity, words.view());
  } else {
    out_.finding(line, severity, words.view(), source, column);
  }
}

void TableCheck::error(unsigned message, std::int64_t line, std::string_view text, std::string_view source,
                       std::size_t column) {
  // Only the first error sets the line and message number, because that is where a run would end;
  // later ones just raise the count.
  if (++errors_ == 1) {
    first_error_line_ = line;
    first_error_message_ = message;
  }
  finding("error", line, text, source, column);
}

bool TableCheck::counts_shown(Kind kind) {
  ++warnings_;
  // The 21st warning of a kind still counts in the total and in the exit status, but goes to
  // not_shown_ instead of the output.
  if (++of_kind_[static_cast<int>(kind)] <= kShownPerKind) return true;
  ++not_shown_;
  return false;
}

void TableCheck::warning(Kind kind, std::int64_t line, std::string_view text, std::string_view source,
                         std::size_t column) {
  if (counts_shown(kind)) finding("warning", line, text, source, column);
}

void TableCheck::note_going_on(std::string_view how) {
  // The note belongs to the first error alone. Called after a later error it does nothing, so
  // callers need not test for that.
  if (errors_ != 1) return;
  Words words;
  words << "a run stops here; the check goes on " << how;
  out_.finding(first_error_line_, "note", words.view());
}

// The failure the last read gave back, in a seismologist's words, with the
// message number a run ends with.
void TableCheck::refused_read(std::string_view what) {
  const Message number = lines_.failure();
  const auto message = static_cast<std::int64_t>(number);
  // The last record taken is the one the reader was on when it failed, so it is the line to show,
  // even in a row spread over several lines.
  const std::string_view source = lines_.last();
  Words words;
  std::int64_t line = lines_.lines();
  std::size_t column = std::string_view::npos;
  switch (number) {
    case Message::end_of_file:
      // The line the run was reading when the file ended: the one after
      // its last.
      line = lines_.lines() + 1;
      words << "the table ends here, " << what << " (a run ends here with message " << message << ")";
      error(static_cast<unsigned>(message), line, words.view());
      return;
    case Message::syntax_error:
    case Message::conversion_error:
      if (line == 1 && source.substr(0, 3) == "\xEF\xBB\xBF") {
        words << "a byte-order mark before the count: save the file without a byte-order mark";
        column = 0;
      } else if (const std::size_t nul = source.find('\0'); nul != std::string_view::npos) {
        words << "a NUL byte in a value: save the file as plain text";
        column = nul;
      } else if (const std::size_t cr = source.find('\r'); cr != std::string_view::npos) {
        words << "lines that end with a carriage return alone: save the file with LF or CR LF line ends";
        column = cr;
      } else {
        // For "1 abc 3" this gives column 2. The text from there on is split again below, so that
        // its value 0 is "abc", the one to quote.
        column = first_refused_value(source);
        if (column == std::string_view::npos) {
          words << "a value the reader refuses";
        } else {
          const std::string_view value = line_values(source.substr(column)).value(source.substr(column), 0);
          words << "'" << value.substr(0, 40) << "'"
                << (number == Message::syntax_error ? " is not a number" : " cannot be read as a number");
        }
        // With no culprit found, the caret goes under the start of the line, so that the line is
        // still shown.
        if (column == std::string_view::npos) column = 0;
      }
      break;
    case Message::record_too_long: words << "a line longer than a run can take"; break;
    case Message::read_error: words << "the file cannot be read"; break;
    case Message::no_virtual_memory: words << "no memory for the read"; break;
    default: words << "a value the reader refuses"; break;
  }
  // The cases that set no column, such as a line too long, are reported without their source line.
  words << " (a run ends here with message " << message << ")";
  if (source.empty() && column != std::string_view::npos) column = 0;
  error(static_cast<unsigned>(message), line, words.view(), source, column);
}

void TableCheck::read_count() {
  std::int32_t count = 0;
  const bool read_ok = read({count});
  count_line_ = lines_.lines();
  if (!read_ok) {
    refused_read("in the count of faults");
    // The file ended in the count, so there is nothing to go on with. The failure stays set, and
    // run() sees it and skips the rest.
    if (lines_.failure() == Message::end_of_file) return;
    note_going_on(
        "by skipping the three records after the count and reading every later line as a row, "
        "to the end of the file");
    return;
  }
  count_ = count;
  count_known_ = true;
  const std::string_view line = lines_.record(0);
  const LineValues values = line_values(line);
  // A chain, so that one slip gives one warning. "12,5" also splits into two values, and without
  // this order it could be reported as left-over values instead.
  if (const std::size_t comma = values.decimal_comma;
      comma != std::string_view::npos && counts_shown(Kind::decimal_comma)) {
    Words words;
    words << "a comma between digits: a run reads the count as " << std::int64_t{count}
          << " and ignores what follows the comma";
    shown_warning(count_line_, words.view(), line, comma);
  } else if (values.count > 0 && is_truth_value(values.value(line, 0))) {
    Words words;
    words << "a truth value where the count is expected: a run reads it as " << std::int64_t{count};
    warning(Kind::truth_value, count_line_, words.view(), line, values.begins[0]);
  } else if (values.count > 0 && has_fraction(values.value(line, 0)) && counts_shown(Kind::count_fraction)) {
    Words words;
    words << "a count with a fraction: a run reads " << values.value(line, 0).substr(0, 40) << " as "
          << std::int64_t{count} << (count == 1 ? " fault" : " faults");
    shown_warning(count_line_, words.view(), line, values.begins[0]);
  } else if (values.countable && values.count > 1 && lines_.taken() == 1) {
    warning(Kind::left_over, count_line_, "values left over after the count: a run ignores them", line,
            values.begins[1]);
  }
  // Stands apart from the chain, since it can hold together with one of those slips: "0.5" has a
  // fraction and also gives a count of 0.
  if (count <= 0 && counts_shown(Kind::count_none)) {
    Words words;
    words << "a count of " << std::int64_t{count} << ": a run reads no fault and prints Max PGA =  0.000 g";
    shown_warning(count_line_, words.view(), line, values.count > 0 ? values.begins[0] : 0);
  }
}

void TableCheck::read_skipped_records() {
  for (int skipped = 1; skipped <= 3; ++skipped) {
    // A read without targets takes one record and converts nothing, so the content of these lines
    // cannot cause a conversion error.
    if (!read({})) {
      refused_read("in the three records after the count");
      return;
    }
    const std::string_view line = lines_.last();
    const LineValues values = line_values(line);
    // Neither case is an error for a run, yet both hint that the layout is shifted: a blank line
    // may be an extra one, and a line of numbers may be a row that is lost.
    if (values.count == 0) {
      warning(Kind::skipped_blank, lines_.lines(),
              "a blank line among the three records after the count: a run skips it as one of them, and "
              "reads the rows from one line too early");
    } else if (only_numbers(line)) {
      warning(Kind::skipped_numbers, lines_.lines(),
              "a line of numbers among the three records after the count: a run skips it whole", line,
              values.begins[0]);
    }
  }
}

// The table a run allocates for the count, allocated as the run allocates
// it (FaultTable::allocate: zero-filled, its pages untouched) and given back
// at once: the check keeps no rows.
void TableCheck::allocate_as_a_run() {
  // A negative count would turn into a huge size in the cast below. A count of 0 or less has had
  // its warning in read_count.
  if (count_ <= 0) return;
  void* table = std::calloc(static_cast<std::size_t>(count_), sizeof(FAULT_SOURCE));
  if (table != nullptr) {
    std::free(table);
    return;
  }
  Words words;
  words << "a run cannot have the memory for a table of " << std::int64_t{count_}
        << " faults (a run ends here with message " << static_cast<std::int64_t>(Message::no_virtual_memory)
        << ")";
  error(static_cast<unsigned>(Message::no_virtual_memory), count_line_, words.view());
  note_going_on("with the rows that follow");
}

void TableCheck::read_rows() {
  if (count_known_) {
    // The row number is wider than the count, so adding one after the largest possible count does
    // not overflow.
    for (std::int64_t row = 1; row <= count_; ++row) {
      // A false result means the file has ended, so there can be no lines beyond the count to look
      // for.
      if (!read_row(row)) return;
    }
    read_beyond_count();
    return;
  }
  // A count a run could not read: every later line is read as a row.
  for (std::int64_t row = 1; read_row(row); ++row) {
  }
}

// Whether the fault's PGA is wanted: it may exceed the largest so far, or
// be shown as *****.  The PGA grows with M and falls as |D| grows, so a
// fault of no larger M and no smaller |D| than the largest's gives no
// larger PGA; and only an M beyond [-100, 13], or a |D| from 10^6 km on
// (or a value that is no number), gives a PGA that FIXED(5,3) cannot show
// (from 9.9995 g up; a subnormal).
bool TableCheck::pga_may_matter(const FAULT_SOURCE& fault) const {
  const float m = fault.MAGNITUDE;
  const float d = std::fabs(fault.DISTANCE);
  // Written as a negated range so that a NaN in M or D fails the comparisons and the PGA is
  // computed.
  if (!(m >= -100.0f && m <= 13.0f && d < 1e6f)) return true;
  // With the largest PGA so far from M 6.5 at 20 km, M 6 at 30 km is passed over, but M 6 at 10 km
  // is computed. Before there is a largest, its M is NaN, the comparison is false and the fault is
  // computed.
  return !(m <= pga_max_magnitude_ && d >= pga_max_distance_);
}

// False at the end of the file.
bool TableCheck::read_row(std::int64_t row) {
  FAULT_SOURCE fault{};
  float skip = 0.0f;
  const std::int64_t before = lines_.lines();
  if (!read({fault.FAULT_ID, skip, skip, fault.AUX_VALUE, skip, fault.MAGNITUDE, skip, fault.DISTANCE})) {
    if (lines_.failure() == Message::end_of_file) {
      // Without a known count the end of the file is the normal end of the rows; with one, rows
      // are missing and that is an error.
      if (!count_known_) return false;
      Words words;
      words << "in row " << row << " of " << std::int64_t{count_} << ", after " << row - 1
            << (row == 2 ? " row" : " rows");
      refused_read(words.view());
      return false;
    }
    Words words;
    words << "in row " << row;
    refused_read(words.view());
    note_going_on("at the next line, where a row can start");
    // The refused row still uses up its number within the count, but it is not added to
    // faults_read_.
    return true;
  }
  ++faults_read_;
  const std::int64_t line = before + 1;
  const std::string_view first = lines_.record(0);
  const bool one_line = lines_.taken() == 1;
  // A plain line of eight values, as most rows are, holds no slip that the
  // closer look finds; its places are only wanted for a finding's caret.
  const QuickLook look = quick_look(first);
  LineValues values;
  bool looked_closer = false;
  // Splits the line on first need and keeps the result, so that a row without a finding is spared
  // the slower pass.
  auto look_closer = [&]() -> const LineValues& {
    if (!looked_closer) values = line_values(first);
    looked_closer = true;
    return values;
  };
  // On the quick path values keeps its defaults, a count of 0 and no truth value, so the tests for
  // those slips below do not fire. Only the decimal comma has to be filled in.
  if (!look.plain || look.values != kRowValues || !one_line) {
    look_closer();
  } else if (look.comma) {
    values.decimal_comma = decimal_comma(first);
  }
  auto column_of = [&](std::size_t value) {
    const LineValues& closer = look_closer();
    // Column 0 stands in where a value's place on the first line is not certain: the row spans
    // lines, holds a repeat count or the like, or has too few values.
    return one_line && closer.countable && value < closer.count ? closer.begins[value] : 0;
  };

  if (const std::size_t comma = values.decimal_comma;
      comma != std::string_view::npos && counts_shown(Kind::decimal_comma)) {
    Words words;
    // In "1 0 0 0 0 6,5 0 20" the comma makes nine values: M is read as 6, and D as 0 instead of
    // 20. Showing both lets the user recognise the shift.
    words << "a comma between digits (a decimal comma?): a run reads '" << number_around(first, comma)
          << "' as two values, and the rest of the row moves one column on (M is read as " << fault.MAGNITUDE
          << ", D as " << fault.DISTANCE << ")";
    shown_warning(line, words.view(), first, comma);
  }
  if (!one_line) {
    if (counts_shown(Kind::next_line)) {
      Words words;
      words << "the row has " << static_cast<std::int64_t>(values.count)
            << " of its 8 values: a run takes the rest from line " << line + 1;
      // The caret goes just past the end of the line, where the next value was expected.
      shown_warning(line, words.view(), first, first.size());
    }
  } else if (values.countable && values.count > kRowValues &&
             values.decimal_comma == std::string_view::npos) {
    // Held back when there is a decimal comma, since the extra value then comes from that comma,
    // which has its own warning.
    warning(Kind::left_over, line, "values left over after the row's 8: a run ignores them", first,
            values.begins[kRowValues]);
  }
  // Without a truth value the index is npos, the largest size, so this one comparison covers that
  // case too.
  if (values.countable && values.first_truth < kRowValues) {
    warning(Kind::truth_value, line,
            "a truth value where a number is expected: a run reads T as -1 and F as 0", first,
            values.begins[values.first_truth]);
  }
  const std::int32_t id = fault.FAULT_ID;
  // The sign takes a column: -9 fits in two and -10 does not. In the same way 100 fails here but
  // still fits the result file's three, and 1000 fits neither.
  if ((id > 99 || id < -9) && counts_shown(Kind::unshown_number)) {
    Words words;
    words << "fault number " << std::int64_t{id} << " does not fit the console's 2 columns (a run shows **)";
    if (id > 999 || id < -99) words << " nor the result file's 3 (a run writes ***)";
    shown_warning(line, words.view(), first, column_of(kFaultNumberValue));
  }
  // The lookup also records the number, so it must run for each row that was read, even when
  // further warnings of this kind are no longer shown.
  if (const std::int64_t earlier = seen_.first_line(id, line);
      earlier != 0 && counts_shown(Kind::same_number)) {
    Words words;
    words << "fault number " << std::int64_t{id} << " again (first at line " << earlier << ")";
    shown_warning(line, words.view(), first, column_of(kFaultNumberValue));
  }
  const float d = fault.DISTANCE;
  // Exactly 80 km gives no warning, 100 km still counts as thin data, and 100.5 km lies beyond it.
  // A NaN fails both this test and the one for a negative D.
  if (d > kThinDataKm) {
    if (counts_shown(Kind::distance_beyond)) {
      Words words;
      words << "D = " << d;
      words << (d <= kDataEndKm
                    ? " km: the relationship's data thin out beyond 80 km"
                    : " km lies beyond the relationship's data, which thin out beyond 80 km and end "
                      "at 100 km");
      shown_warning(line, words.view(), first, column_of(kDistanceValue));
    }
  } else if (d < 0.0f) {
    Words words;
    words << "a negative D (" << d << " km): a run computes as for " << -d << " km";
    warning(Kind::negative_distance, line, words.view(), first, column_of(kDistanceValue));
  }
  magnitudes_.take(fault.MAGNITUDE);
  distances_.take(fault.DISTANCE);
  // Leaves only after the counts, ranges and other warnings are done, since those concern faults
  // whose PGA is not needed as well.
  if (!pga_may_matter(fault)) return true;
  const float pga = boore_pga(fault.MAGNITUDE, fault.DISTANCE);
  if (shown_as_stars(pga) && counts_shown(Kind::unshown_pga)) {
    Words words;
    words << "a PGA of " << pga << " g, which a run shows as *****";
    shown_warning(line, words.view(), first, column_of(kMagnitudeValue));
  }
  // On a tie the earlier fault stays, which is what "first reached by" in the summary relies on. A
  // NaN compares false and does not replace the largest.
  if (pga > pga_max_) {
    pga_max_ = pga;
    pga_max_line_ = line;
    pga_max_fault_ = id;
    pga_max_magnitude_ = fault.MAGNITUDE;
    // Kept without its sign, because pga_may_matter compares it with the absolute distance.
    pga_max_distance_ = std::fabs(fault.DISTANCE);
  }
  return true;
}

void TableCheck::read_beyond_count() {
  std::int64_t first = 0;
  std::int64_t lines = 0;
  std::string_view first_text;
  Words kept;
  // Takes one record at a time until a read fails, normally at the end of the file. Lines without
  // a value are passed over, so trailing blank lines cause no warning.
  while (read({})) {
    const std::string_view line = lines_.last();
    if (line_values(line).count == 0) continue;
    if (first == 0) {
      first = lines_.lines();
      // Copied, because the next read reuses the buffer that the line points into.
      kept << line.substr(0, 200);
    }
    ++lines;
  }
  // The end of the file is expected here, so the failure is forgotten and not reported.
  lines_.clear();
  if (first == 0) return;
  Words words;
  words << "rows beyond the count of " << std::int64_t{count_} << ": a run leaves out this line";
  // The first line is named by its number and the others are only counted: three such lines give
  // "this line and 2 more".
  if (lines > 1) words << " and " << lines - 1 << " more with values";
  first_text = kept.view();
  warning(Kind::beyond_count, first, words.view(), first_text, 0);
}

void TableCheck::write_summary() {
  Words read;
  read << file_ << ": " << faults_read_ << (faults_read_ == 1 ? " fault read" : " faults read");
  if (magnitudes_.any) read << ", M " << magnitudes_.least << " to " << magnitudes_.most;
  if (distances_.any) read << ", D " << distances_.least << " to " << distances_.most << " km";
  out_.line(read.view());

  char shown[5];
  // Written with the field that shown_as_stars tests, so a largest PGA that does not fit shows as
  // ***** here too.
  write_fixed_field(shown, 5, 3, pga_max_);
  Words pga;
  // After an error a run would not get as far as printing this value, so the wording changes to
  // what the rows read give.
  pga << file_ << (errors_ == 0 ? ": a run prints Max PGA =  " : ": the rows read give Max PGA =  ")
      << std::string_view(shown, 5) << " g";
  // The line is still 0 when no PGA was above zero; there is then no fault to name.
  if (pga_max_line_ != 0)
    pga << ", first reached by fault " << std::int64_t{pga_max_fault_} << " (line " << pga_max_line_ << ")";
  out_.line(pga.view());

  Words counts;
  counts << file_ << ": " << errors_ << (errors_ == 1 ? " error, " : " errors, ") << warnings_
         << (warnings_ == 1 ? " warning" : " warnings");
  if (not_shown_ > 0)
    counts << " (" << not_shown_ << " not shown: the first " << kShownPerKind << " of each kind are)";
  out_.line(counts.view());
}

CheckVerdict TableCheck::run(const char* name) {
  bool missing = false;
  SystemError open_error = 0;
  const SystemHandle handle = platform_open_existing_for_reading(name, missing, open_error);
  if (handle == kNoSystemHandle) {
    Words words;
    if (missing) {
      words << "no such file: a run creates it empty and ends with message "
            << static_cast<std::int64_t>(Message::end_of_file);
    } else {
      char text[256];
      words << "a run cannot open it: " << system_text_in_line(open_error, text, sizeof text)
            << " (a run ends with message " << static_cast<std::int64_t>(open_failure_message(open_error))
            << ")";
    }
    error(0, 0, words.view());
  } else {
    connect_channel(kFaultFileChannel, name, handle);
    // The redirect must be in place before the first read, so that failures come back to lines_
    // for the check to report.
    const RedirectedReads redirected(lines_);
    read_count();
    // After a count that was refused for another reason the three records are still skipped, so
    // that the rows start at the right line.
    if (!lines_.failed() || lines_.failure() != Message::end_of_file) read_skipped_records();
    // A failure still set here comes from the end of the file in the count or from one of the
    // three records; there is then no sure start for the rows.
    if (!lines_.failed()) {
      if (count_known_) allocate_as_a_run();
      read_rows();
    }
    ChannelStatement statement(statement_channel(kFaultFileChannel));
    close_channel(statement);
  }
  write_summary();
  out_.flush();
  CheckVerdict verdict;
  // Errors outrank warnings: with one error and five warnings the status is errors.
  verdict.status = errors_ > 0     ? CheckStatus::errors
                   : warnings_ > 0 ? CheckStatus::warnings
                                   : CheckStatus::clean;
  verdict.first_error_line = first_error_line_;
  verdict.first_error_message = first_error_message_;
  return verdict;
}

}  // namespace

CheckVerdict check_fault_table_verdict(const char* file) {
  const char* name = file != nullptr ? file : kFaultSourceFileName;
  // Static, not on the stack: the program may run under a small stack
  // limit.
  static CheckOutput out;
  // Being static, the output outlives a check, so it is given its file name and emptied at the
  // start of each one.
  out.start(name);
  TableCheck check(name, out);
  return check.run(name);
}

CheckStatus check_fault_table(const char* file) { return check_fault_table_verdict(file).status; }

}  // namespace velk
