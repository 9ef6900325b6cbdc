// How one read finds its values in the records: separators, null values,
// repeat counts, the slash, truth values, quoted text, pairs, and the token
// syntax.
#include <string>

#include "tests/faults/read_fixture.h"
#include "tests/support/testing_hooks.h"

namespace velk::test {
namespace {

// In the expected lists this marks a target that the read must leave as it was: an integer target
// then still holds -777, a real one -777.0f.
constexpr double K = kKept;

// One read: `records` may hold several lines, `kinds` has one letter per target, and `expected`
// must be as long as `kinds`, which Targets::expect asserts. A shorter list stops the check of
// that case.
struct ValuesCase {
  const char* records;
  const char* kinds;
  std::vector<double> expected;
};

// Reads each case's records into its targets and checks what they hold.
template <std::size_t N>
void expect_values(const ValuesCase (&cases)[N]) {
  for (const ValuesCase& c : cases) {
    SCOPED_TRACE(std::string("records \"") + c.records + "\" into " + c.kinds);
    // Each case gets channel 1 connected anew, so records that an earlier case left unread cannot
    // supply its values.
    reset_channels_for_testing();
    feed(c.records);
    Targets targets(c.kinds);
    // A failure is noted here without ending the case, so the check below still shows which
    // targets had been given a value.
    EXPECT_NO_THROW(targets.read());
    targets.expect(c.expected);
  }
}

using ValueScannerTest = FreeReadTest;

TEST_F(ValueScannerTest, SeparatorsNullsRepeatsAndSlash) {
  // A comma with no value before it is a null. In "1,\n2" comma and record end make one separator,
  // but in "1\n,2" the comma opens a new record and adds a null: 1, K, 2. "2*,5" gives two nulls
  // and the comma only ends them, while "2*,,5" has a third. A count of zero or below gives its
  // value once. A slash ends the read even right after a value, so "1 2/3" never reaches the 3. In
  // "5) junk" the one target is filled before the parenthesis matters.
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
  expect_values(cases);
}

TEST_F(ValueScannerTest, TruthValuesQuotedTextAndPairs) {
  // The first letter, after an optional point, decides the truth value, and what follows it is
  // passed over, so "Fault" is 0. In "Tx*9/5" the star makes no repeat count, and the slash ends
  // the read with the second target kept. A real target takes the first part of a pair, which may
  // span records, and a repeated pair gives that part each time.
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
  expect_values(cases);
}

// `records` is a std::string here because the long quoted cases are joined together at run time.
// Only the failure is checked, not what the targets hold.
struct FailureCase {
  std::string records;
  const char* kinds;
  Message message;
};

TEST_F(ValueScannerTest, ValuesThatCannotBeFoundOrGiven) {
  // Several cases sit on a boundary. Quoted text of 2049 characters is still read whole and then
  // refused as a value, while 2050 is a syntax error; the limit counts across records, as 1500 +
  // 600 = 2100 shows. A repeat count must first be a well-formed number, so "1..2*5" is a syntax
  // error but "2.5*7" a conversion error. 2147483648 is one more than a 32-bit integer holds. With
  // no targets a read still needs a record, so an empty file fails even for "".
  const FailureCase cases[] = {
      // Token syntax.
      {"abc\n", "i", Message::syntax_error},
      {"1..2\n", "r", Message::syntax_error},
      {"--1\n", "i", Message::syntax_error},
      {"+-1\n", "r", Message::syntax_error},
      {"1E+\n", "r", Message::syntax_error},
      {"1+\n", "r", Message::syntax_error},
      {"+\n", "i", Message::syntax_error},
      {"-\n", "r", Message::syntax_error},
      {".\n", "r", Message::syntax_error},
      {"E5\n", "r", Message::syntax_error},
      {".E5\n", "r", Message::syntax_error},
      {"1-E5\n", "r", Message::syntax_error},
      {"1.5E5.5\n", "r", Message::syntax_error},
      {"1E5E\n", "r", Message::syntax_error},
      {"1D2q3\n", "r", Message::syntax_error},
      {"12a\n", "i", Message::syntax_error},
      // ':' follows '9' in the code: no digit, wherever it stands in a token.
      {":\n", "i", Message::syntax_error},
      {"8:5\n", "i", Message::syntax_error},
      {"8:5\n", "r", Message::syntax_error},
      {"1234567:\n", "i", Message::syntax_error},
      {"123456789:\n", "i", Message::syntax_error},
      {"1.:5\n", "r", Message::syntax_error},
      {"1E:\n", "r", Message::syntax_error},
      {"2*:\n", "i", Message::syntax_error},
      // The literal is split where its hex escape ends.
      // clang-format off
      {"\xEF\xBB\xBF" "5\n", "i", Message::syntax_error},
      // clang-format on
      {"5\r", "i", Message::syntax_error},
      {"5\r\r\n", "i", Message::syntax_error},
      {")\n", "i", Message::syntax_error},
      {"1 )\n", "ii", Message::syntax_error},
      {"*5\n", "i", Message::syntax_error},
      {"2*3*4\n", "i", Message::syntax_error},
      {"1..2*5\n", "i", Message::syntax_error},
      // Quoted text: never a value for a target.
      {"'12'\n", "i", Message::conversion_error},
      {"'12'\n", "r", Message::conversion_error},
      {"\"12\"\n", "r", Message::conversion_error},
      {"'it''s'\n", "i", Message::conversion_error},
      {"'over\ntwo records'\n", "i", Message::conversion_error},
      {"2*'x'\n", "r", Message::conversion_error},
      {"'" + std::string(2049, 'x') + "'\n", "i", Message::conversion_error},
      {"'" + std::string(2050, 'x') + "'\n", "i", Message::syntax_error},
      {"'" + std::string(1500, 'x') + "\n" + std::string(600, 'x') + "'\n", "i", Message::syntax_error},
      {"'never closed\n\n", "i", Message::end_of_file},
      {"\"ab''\n", "i", Message::end_of_file},
      // Pairs.
      {"(1,2)\n", "i", Message::conversion_error},
      {"(1 2)\n", "r", Message::syntax_error},
      {"((1,2),3)\n", "r", Message::syntax_error},
      {"(1,)\n", "r", Message::syntax_error},
      {"(1,2 3)\n", "r", Message::syntax_error},
      {"(T,2)\n", "r", Message::syntax_error},
      {"(1,2\n", "r", Message::end_of_file},
      // Repeat counts.
      {"2.5*7\n", "i", Message::conversion_error},
      {"1E1*7\n", "i", Message::conversion_error},
      {"2147483648*1\n", "i", Message::conversion_error},
      // End of input.
      {"", "", Message::end_of_file},
      {"", "i", Message::end_of_file},
      {"\n\n", "i", Message::end_of_file},
      {"1 2\n", "iii", Message::end_of_file},
      {"1,\n", "ii", Message::end_of_file},
      {"\x1a\n", "", Message::end_of_file},
      {"\x1a\r\n", "i", Message::end_of_file},
      {"\x1a", "i", Message::end_of_file},
  };
  for (const FailureCase& c : cases) {
    // The cut to 40 characters keeps the cases with about two thousand letters from flooding the
    // trace.
    SCOPED_TRACE("records \"" + c.records.substr(0, 40) + "\" into " + c.kinds);
    reset_channels_for_testing();
    feed(c.records);
    Targets targets(c.kinds);
    // Besides the message number, expect_failure checks that the failure carries channel 1 and its
    // file name, so every case covers that too.
    expect_failure(c.message, [&] { targets.read(); });
  }
}

// Values are stored as they are found, not held back until the whole list has been read: 1 and 2
// are in place when "abc" fails, and the third target is untouched.
TEST_F(ValueScannerTest, TargetsAlreadyGivenKeepTheirValuesWhenALaterValueFails) {
  feed("1 2 abc\n");
  Targets targets("iii");
  expect_failure(Message::syntax_error, [&] { targets.read(); });
  targets.expect({1, 2, K});
}

TEST_F(ValueScannerTest, AVariableNamedTwiceKeepsTheLaterValue) {
  feed("1 2\n");
  std::int32_t same = 0;
  // Both list entries refer to the same variable and are filled in list order, so the 2 overwrites
  // the 1.
  FREE_READ(kFaultFileChannel, {same, same});
  EXPECT_EQ(same, 2);
}

}  // namespace
}  // namespace velk::test
