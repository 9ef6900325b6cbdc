// How one read finds its values in the records: separators, null values,
// repeat counts, the slash, truth values, quoted text, pairs, and the token
// syntax.
#include <string>

#include "tests/faults/read_fixture.h"

namespace velk::test {
namespace {

// Expected entry for a target that the read leaves as it was. "1,,2" into three targets gives {1,
// K, 2}, because the null value between the commas uses up the second target without storing
// anything.
constexpr double K = kKept;

struct ValuesCase {
  const char* records;
  // One letter per target, in reading order, and expected has one entry per letter. The letter
  // decides the conversion: 1.5 given to an 'i' target becomes 1, while an 'r' target holds 1.5.
  const char* kinds;
  std::vector<double> expected;
};

using ValueFindingTest = FreeReadTest;

// A record end after a comma adds no null value, so "1,\n2" gives {1, 2}. In "1\n,2" the record
// end has already closed the 1, so the comma opening the next record stands for a null and the
// result is {1, K, 2}. Repeat counts of zero or below act as one: "0*7 8" and "-3*7 8" both give
// {7, 8}. A slash ends the read, and the targets still waiting keep their values.
TEST_F(ValueFindingTest, SeparatorsNullsRepeatsAndSlash) {
  const ValuesCase cases[] = {
      {"1 2\n", "ii", {1, 2}},
      {"1,2\n", "ii", {1, 2}},
      {"1 ,  2\n", "ii", {1, 2}},
      {"1\t2\n", "ii", {1, 2}},
      {"1,,2\n", "iii", {1, K, 2}},
      {"1, ,2\n", "iii", {1, K, 2}},
      {",2\n", "ii", {K, 2}},
      {"  ,2\n", "ii", {K, 2}},
      {"1,\n2\n", "ii", {1, 2}},
      {"1\n,2\n", "iii", {1, K, 2}},
      {"1,2,\n3\n", "iii", {1, 2, 3}},
      {"1,,,2\n", "iiii", {1, K, K, 2}},
      {"1,, ,2\n", "iiii", {1, K, K, 2}},
      {"3*7\n", "iii", {7, 7, 7}},
      {"2*\n", "ii", {K, K}},
      {"2*,5\n", "iii", {K, K, 5}},
      {"2* 5\n", "iii", {K, K, 5}},
      {"2*,,5\n", "iiii", {K, K, K, 5}},
      {"2*7\n9\n", "iii", {7, 7, 9}},
      {"0*7 8\n", "ii", {7, 8}},
      {"1*7 8\n", "ii", {7, 8}},
      {"-3*7 8\n", "ii", {7, 8}},
      {"-2147483648*7 8\n", "ii", {7, 8}},
      {"2*1.5\n", "ir", {1, 1.5}},
      {"2*T\n", "ir", {-1, -1}},
      {"1 / 5\n", "iii", {1, K, K}},
      {"1 2/3\n", "iii", {1, 2, K}},
      {"2*/ 5\n", "ii", {K, K}},
      {"/\n", "i", {K}},
      {",\n", "i", {K}},
      {"\n\n   \n\t\n7\n", "i", {7}},
      {"1 2 3\n4 5 6 7 8\n", "iiiiiiii", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"5) junk\n", "i", {5}},
      // Plain numbers first, then something only the full rules read.
      {"1 2 2*4\n", "iiii", {1, 2, 4, 4}},
      {"1.5, 2E1 -3\n", "rri", {1.5, 20, -3}},
      {"1 2 T\n", "iii", {1, 2, -1}},
      {"1 2,,3\n", "iiii", {1, 2, K, 3}},
  };
  for (const ValuesCase& c : cases) {
    SCOPED_TRACE(std::string("records \"") + c.records + "\" into " + c.kinds);
    // Each case starts from fresh channels, so records left unread by one case, such as the 5
    // after the slash in "1 / 5", cannot reach the next.
    reset_channels_for_testing();
    feed(c.records);
    Targets targets(c.kinds);
    // A failing read throws. Catching it here marks the case as failed and lets the remaining
    // cases run.
    EXPECT_NO_THROW(targets.read());
    targets.expect(c.expected);
  }
}

// The first letter, after an optional point, decides a truth value, and the rest of the word is
// passed over: "Fault" gives 0, and "Tx*9/5" gives -1 before the slash ends the read. A pair gives
// its first part to a real target and may run across a record end.
TEST_F(ValueFindingTest, TruthValuesQuotedTextAndPairs) {
  const ValuesCase cases[] = {
      {"T F t f\n", "iiii", {-1, 0, -1, 0}},
      {".TRUE. .false. Fault True\n", "rrrr", {-1, 0, 0, -1}},
      {"T,5\n", "ii", {-1, 5}},
      {"Tx*9/5\n", "ii", {-1, K}},
      {"Fa)\n", "i", {0}},
      {"(1.5,2)\n", "r", {1.5}},
      {"( 1.5 ,\n -2 ) 7\n", "ri", {1.5, 7}},
      {"2*(1,2),3\n", "rrr", {1, 1, 3}},
  };
  for (const ValuesCase& c : cases) {
    SCOPED_TRACE(std::string("records \"") + c.records + "\" into " + c.kinds);
    reset_channels_for_testing();
    feed(c.records);
    Targets targets(c.kinds);
    EXPECT_NO_THROW(targets.read());
    targets.expect(c.expected);
  }
}

struct FailureCase {
  // A string rather than a literal pointer, because some cases are built by joining thousands of
  // characters.
  std::string records;
  const char* kinds;
  unsigned message;
};

// A carriage return is dropped just as part of a record end, so "5\r" without a line feed and
// "5\r\r\n" both leave one in the token. Quoted text of 2049 characters is still read and then
// refused as a value (64), while 2050 is already a syntax failure (59), and text that spans
// records counts as one: 1500 + 600 is too long. A read without targets still needs a record,
// hence 24 for empty input.
TEST_F(ValueFindingTest, ValuesThatCannotBeFoundOrGiven) {
  const FailureCase cases[] = {
      // Token syntax.
      {"abc\n", "i", 59},
      {"1..2\n", "r", 59},
      {"--1\n", "i", 59},
      {"+-1\n", "r", 59},
      {"1E+\n", "r", 59},
      {"1+\n", "r", 59},
      {"+\n", "i", 59},
      {"-\n", "r", 59},
      {".\n", "r", 59},
      {"E5\n", "r", 59},
      {".E5\n", "r", 59},
      {"1-E5\n", "r", 59},
      {"1.5E5.5\n", "r", 59},
      {"1E5E\n", "r", 59},
      {"1D2q3\n", "r", 59},
      {"12a\n", "i", 59},
      {"\xEF\xBB\xBF" "5\n", "i", 59},
      {"5\r", "i", 59},
      {"5\r\r\n", "i", 59},
      {")\n", "i", 59},
      {"1 )\n", "ii", 59},
      {"*5\n", "i", 59},
      {"2*3*4\n", "i", 59},
      {"1..2*5\n", "i", 59},
      // Quoted text: never a value for a target.
      {"'12'\n", "i", 64},
      {"'12'\n", "r", 64},
      {"\"12\"\n", "r", 64},
      {"'it''s'\n", "i", 64},
      {"'over\ntwo records'\n", "i", 64},
      {"2*'x'\n", "r", 64},
      {"'" + std::string(2049, 'x') + "'\n", "i", 64},
      {"'" + std::string(2050, 'x') + "'\n", "i", 59},
      {"'" + std::string(1500, 'x') + "\n" + std::string(600, 'x') + "'\n", "i", 59},
      {"'never closed\n\n", "i", 24},
      {"\"ab''\n", "i", 24},
      // Pairs.
      {"(1,2)\n", "i", 64},
      {"(1 2)\n", "r", 59},
      {"((1,2),3)\n", "r", 59},
      {"(1,)\n", "r", 59},
      {"(1,2 3)\n", "r", 59},
      {"(T,2)\n", "r", 59},
      {"(1,2\n", "r", 24},
      // Repeat counts.
      {"2.5*7\n", "i", 64},
      {"1E1*7\n", "i", 64},
      {"2147483648*1\n", "i", 64},
      // End of input.
      {"", "", 24},
      {"", "i", 24},
      {"\n\n", "i", 24},
      {"1 2\n", "iii", 24},
      {"1,\n", "ii", 24},
      {"\x1a\n", "", 24},
      {"\x1a\r\n", "i", 24},
      {"\x1a", "i", 24},
  };
  for (const FailureCase& c : cases) {
    // Cut to 40 characters so that the long quoted texts do not flood the trace.
    SCOPED_TRACE("records \"" + c.records.substr(0, 40) + "\" into " + c.kinds);
    reset_channels_for_testing();
    feed(c.records);
    Targets targets(c.kinds);
    expect_failure(c.message, [&] { targets.read(); });
  }
}

// Values are stored as they are found, not held back until the whole list has been read: 1 and 2
// are in place when "abc" fails, and the third target is untouched.
TEST_F(ValueFindingTest, TargetsAlreadyGivenKeepTheirValuesWhenALaterValueFails) {
  feed("1 2 abc\n");
  Targets targets("iii");
  expect_failure(59, [&] { targets.read(); });
  targets.expect({1, 2, K});
}

TEST_F(ValueFindingTest, AVariableNamedTwiceKeepsTheLaterValue) {
  feed("1 2\n");
  std::int32_t same = 0;
  // Both list entries refer to one variable, and they are filled in list order, so the 2
  // overwrites the 1.
  FREE_READ(kFaultFileChannel, {same, same});
  EXPECT_EQ(same, 2);
}

}  // namespace
}  // namespace velk::test
