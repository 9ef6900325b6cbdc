/*
 * Runs sample lines through the functions that count a line's values and look for decimal commas,
 * truth values, fractions and values that cannot be read. Most results are byte offsets into the
 * line, but first_truth is the index of a value counted from 0; npos means that nothing was found.
 */
#include "velk/line_values.h"

#include <gtest/gtest.h>

#include <string_view>

namespace velk {
namespace {

// The one-pass look that the check trusts for plain rows must count as the
// closer look counts, and call plain exactly the lines that hold nothing
// but digits, points, signs, blanks, tabs and commas.
TEST(LineValues, TheQuickLookCountsAsTheCloserLook) {
  struct Case {
    std::string_view line;
    std::size_t values;
    bool plain;
    bool comma;
  };
  // The explicit length 6 keeps the NUL byte inside its line, which would otherwise end at "1 2".
  // The literal before the 2 is split because the digit would be read as part of the hex escape.
  const Case cases[] = {
      {"", 0, true, false},
      {"   \t ", 0, true, false},
      {"1 2 3 4 5 6 7 8", 8, true, false},
      {"\t1\t2  3 4 5 6 7 8   ", 8, true, false},
      {"1,2,3,4,5,6,7,8", 8, true, true},
      {"1 , 2 ,3, 4 5 6 7 8", 8, true, true},
      {"-1 +2 .5 3. 4 5 6 7 8", 9, true, false},
      {"1 2 3 4 5 6,8 7 8", 9, true, true},
      {"1 2 3 4 5 7E0 7 8", 8, false, false},
      {"1 2 3 4 5 T 7 8", 8, false, false},
      {"1 2 3 4 5 seven 7 8", 8, false, false},
      {"2*7 1 2", 3, false, false},
      {"1 2 /", 3, false, false},
      {"\xef\xbb\xbf"
       "2",
       1, false, false},
      {std::string_view("1 2\0 3", 6), 3, false, false},
      {"1 2 3\r", 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const QuickLook look = quick_look(c.line);
    EXPECT_EQ(look.values, c.values);
    EXPECT_EQ(look.plain, c.plain);
    EXPECT_EQ(look.comma, c.comma);
    EXPECT_EQ(line_values(c.line).count, c.values);
  }
}

TEST(LineValues, DecimalCommasAndTruthValues) {
  EXPECT_EQ(decimal_comma("1 2 3 4 5 6,8 7 8"), 11u);
  EXPECT_EQ(line_values("1 2 3 4 5 6,8 7 8").decimal_comma, 11u);
  // None of these commas has a digit on both sides, unlike the one at offset 11 above.
  EXPECT_EQ(decimal_comma("1, 2 ,3 ,,4"), std::string_view::npos);
  EXPECT_EQ(decimal_comma(",1"), std::string_view::npos);
  EXPECT_EQ(line_values("1 2 3 4 5 T 7 8").first_truth, 5u);
  EXPECT_EQ(line_values("1 2 3 4 5 .f 7 8").first_truth, 5u);
  EXPECT_EQ(line_values("1 2 3 4 5 6 7 8").first_truth, std::string_view::npos);
  EXPECT_FALSE(line_values("1 2*3").countable);
  EXPECT_TRUE(has_fraction("2.7"));
  // 2.05e1 is 20.5, so the exponent does not use up the decimals.
  EXPECT_TRUE(has_fraction("2.05e1"));
  EXPECT_FALSE(has_fraction("3.0"));
  EXPECT_FALSE(has_fraction("3.E0"));
  EXPECT_FALSE(has_fraction("30"));
}

TEST(LineValues, TheValueARefusedReadStoppedAt) {
  // The offset is that of the refused value's first character, even where the trouble comes later
  // in it, as in 1.2.3. In the line with the slash, the x behind it is not reported.
  EXPECT_EQ(first_refused_value("1 2 seven 4"), 4u);
  EXPECT_EQ(first_refused_value("1 T 3*4 4"), std::string_view::npos);
  EXPECT_EQ(first_refused_value("1 x*4"), 2u);
  EXPECT_EQ(first_refused_value("1 1.2.3"), 2u);
  EXPECT_EQ(first_refused_value("1e5 2d-3 3+4 5 / x"), std::string_view::npos);
  EXPECT_TRUE(only_numbers("1 2, 3"));
  EXPECT_FALSE(only_numbers("FAULT TABLE"));
  EXPECT_FALSE(only_numbers(""));
}

}  // namespace
}  // namespace velk
