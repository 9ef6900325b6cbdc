// Free-format reading: one read of a channel into an ordered list of 32-bit
// integer and 32-bit float targets.  The read starts at the next record,
// takes values (blanks, tabs, commas and line ends separate them; repeat
// counts, null values, a slash, quoted text and truth values are understood)
// until every target has had its turn or a slash ends it, and discards the
// rest of its last record.  A read with no targets consumes one record.
//
// Every failure ends the run through the reporter, with one of the
// catalogue's Message::end_of_file, syntax_error, conversion_error,
// read_error (a failing system read), record_too_long (a record buffer that
// cannot grow) and no_virtual_memory (no memory for the value buffer).
#pragma once

#include <cstdint>
#include <initializer_list>

namespace velk {

class ReadTarget {
 public:
  enum class Kind { integer, real };
  ReadTarget(std::int32_t& target) : kind_(Kind::integer), integer_(&target) {}  // NOLINT: implicit
  ReadTarget(float& target) : kind_(Kind::real), real_(&target) {}               // NOLINT: implicit

  Kind kind() const { return kind_; }
  std::int32_t& integer() const { return *integer_; }
  float& real() const { return *real_; }

 private:
  Kind kind_;
  std::int32_t* integer_ = nullptr;
  float* real_ = nullptr;
};

// Reads channel `channel_number`: -4 is the console input (standard input,
// connected on first use); any other number must be an open channel.  Each
// target is stored as soon as its value is found, so a variable named twice
// keeps the later value, and targets stored before a failure keep theirs.
// A null value, and every target after a slash, leaves the target unchanged.
// Quoted text is a conversion error for either kind of target, and so is a
// pair (a, b) for an integer target; a real target takes a.
void FREE_READ(int channel_number, std::initializer_list<ReadTarget> targets);

}  // namespace velk
