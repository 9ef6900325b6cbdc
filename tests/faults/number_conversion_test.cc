// Conversion of values to 32-bit integer and 32-bit float targets.  Expected
// floats are written as hex-float literals and compared bit for bit.
#include <charconv>
#include <string>

#include "tests/faults/read_fixture.h"
#include "tests/support/testing_hooks.h"

namespace velk::test {
namespace {

struct ConversionCase {
  std::string token;
  double expected;
};

using NumberConversionTest = FreeReadTest;

void expect_conversions(char kind, const std::vector<ConversionCase>& cases) {
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE("token \"" + c.token.substr(0, 60) + "\" into " + kind);
    reset_channels_for_testing();
    feed(c.token + "\n");
    Targets targets(std::string(1, kind));
    EXPECT_NO_THROW(targets.read());
    targets.expect({c.expected});
  }
}

void expect_conversion_failures(char kind, const std::vector<std::string>& tokens) {
  for (const std::string& token : tokens) {
    SCOPED_TRACE("token \"" + token + "\" into " + kind);
    reset_channels_for_testing();
    feed(token + "\n");
    Targets targets(std::string(1, kind));
    expect_failure(Message::conversion_error, [&] { targets.read(); });
  }
}

TEST_F(NumberConversionTest, IntegerTargets) {
  const std::vector<ConversionCase> cases = {
      // Integer form: exact, with an optional sign in front.
      {"0", 0},
      {"+5", 5},
      {"-0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483648.0},
      {"000000000000000000000000000012", 12},
      // Real form: nearest double, truncated, low 32 bits kept.
      {"3.7", 3},
      {"-3.7", -3},
      {"1e2", 100},
      {"1E", 1},
      {"12.5D1", 125},
      {"2.5q1", 25},
      {"1E00005", 100000},
      {"1.5-3", 0},
      {"5.", 5},
      {"3e9", -1294967296},
      {"4294967296.0", 0},
      {"9.2E18", -1650982912},
      {"-9.223372036854775808E18", 0},
      {"1E19", 0},
      {"-1E19", 0},
      {"1E-50", 0},
      // Rounded once to a double, then truncated: this is just below 1.
      {"0.99999999999999999", 1},
      {"0.9999999999999999", 0},
      // Truth values.
      {"T", -1},
      {".t", -1},
      {"F", 0},
      {".FALSE.", 0},
  };
  expect_conversions('i', cases);
}

TEST_F(NumberConversionTest, IntegerTargetFailures) {
  // The exponent 2^64 + 1 does not wrap around to 1 (1.2e1 would be 12).
  expect_conversion_failures('i', {"2147483648", "-2147483649", "99999999999999999999", "1-2", "1+2", "1E400",
                                   "-1E400", "1E5.5", "1-2-3", ".-5", "1.2e18446744073709551617"});
}

TEST_F(NumberConversionTest, RealTargets) {
  // The 107 significant digits of 15 * 2^-150, times 10^44.
  const std::string kHalfway =
      "1.0509738482436128031927971874674370984601964564073868288178"
      "012129173433120143954511149786412715911865234375";
  const std::vector<ConversionCase> cases = {
      {"5", 0x1.4p+2},
      {".5", 0x1p-1},
      {"2.5D1", 0x1.9p+4},
      {"F", 0.0},
      {"T", -1.0},
      {"-0", -0.0},
      {"0.1", 0x1.99999ap-4},
      {"6.8", 0x1.b33334p+2},
      {"1.5-3", 0x1.89374cp-10},
      {"-2.5d-3", -0x1.47ae14p-9},
      {"1+2", 0x1.9p+6},
      {"1E", 0x1p+0},
      {"1E00005", 0x1.86ap+16},
      {"16777217", 0x1p+24},
      {"16777219", 0x1.000004p+24},
      {"3.4028235E38", 0x1.fffffep+127},
      {"-3.4028235E38", -0x1.fffffep+127},
      {"3.40282356779733661637539395458142568447E38", 0x1.fffffep+127},
      {"1.17549435E-38", 0x1p-126},
      {"1E-40", 0x1.16c2p-133},
      {"1E-45", 0x1p-149},
      // 2^-150 exactly ties to the even zero; a hair above it rounds up.
      {"7.006492321624085354618647916449580656401309709382578858785341419448955413429303E-46", 0.0},
      {"7.0064923216240853546186479164495806564013097093825788587853414194489554134293031E-46", 0x1p-149},
      // 15 * 2^-150, halfway between 7 * 2^-149 and 2^-146: exactly, it ties
      // to the even 2^-146; its first 80 digits lie below the halfway point,
      // and a digit beyond the 107th lifts it above.
      {kHalfway + "E-44", 0x1p-146},
      {kHalfway.substr(0, 81) + "E-44", 0x1.cp-147},
      {kHalfway + "1E-44", 0x1p-146},
      {"1E-50", 0.0},
      {"-1E-50", -0.0},
      {"1E-99999999999999999999", 0.0},
      {"0E999999999999", 0.0},
      // Rounded once, straight to float: via double this would tie and round
      // to 1.0.
      {"1.0000000596046447753906250000001", 0x1.000002p+0},
      {"1.000000059604644775390625", 0x1p+0},
      {"1.000000059604644775390625" + std::string(5000, '0') + "1", 0x1.000002p+0},
      {"0." + std::string(1000000, '0') + "15E1000001", 0x1.8p+0},
  };
  expect_conversions('r', cases);
}

TEST_F(NumberConversionTest, RealTargetFailures) {
  expect_conversion_failures('r', {"1E39", "-1E39", "3.40282356779733661637539395458142568448E38",
                                   "1E99999999999999", "1" + std::string(400, '0'), "1E5.5", "1-2-3", "1E5-3",
                                   "1E+.5", ".-5", "1.2e18446744073709551617"});
}

TEST_F(NumberConversionTest, ShortTokensAgreeWithTheGeneralConversion) {
  // Tokens of up to eight digits take a shortcut; around its edges (2^24,
  // eight and nine digits, ties) the stored float must be the one that a
  // correctly rounded conversion of the whole decimal gives.
  const std::vector<std::string> tokens = {
      "16777215",   "16777216",  "16777217",  "16777218",  "16777219",   "33554433",
      "12345678",   "99999999",  "123456789", "0.1234567", "0.12345678", "1234.5678",
      "0.00000001", "9.9999999", "99999.999", "-16777217", "-0.0000001", "7.",
      ".12345678",  "1.0000001", "8388608.5", "8388609.5", "0.30000001",
  };
  std::vector<ConversionCase> cases;
  for (const std::string& token : tokens) {
    float expected = 0.0f;
    const char* begin = token.data() + (token[0] == '+' ? 1 : 0);
    ASSERT_EQ(std::from_chars(begin, token.data() + token.size(), expected).ec, std::errc()) << token;
    cases.push_back({token, expected});
  }
  expect_conversions('r', cases);
}

TEST_F(NumberConversionTest, LongBlankRunsAndDigitsAcrossWordBoundaries) {
  // Blanks and digits are scanned several bytes at a time: runs of every
  // length up to 20, and values starting at every offset of a word.
  for (std::size_t blanks = 0; blanks <= 20; ++blanks) {
    SCOPED_TRACE(blanks);
    reset_channels_for_testing();
    const std::string gap(blanks + 1, blanks % 3 == 0 ? '\t' : ' ');
    feed(std::string(blanks, ' ') + "1234567.25" + gap + "-98765432" + gap + "7\n");
    Targets targets("rir");
    EXPECT_NO_THROW(targets.read());
    targets.expect({1234567.25, -98765432, 7});
  }
}

}  // namespace
}  // namespace velk::test
