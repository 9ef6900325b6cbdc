#include "report/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace velk {
namespace {

std::string text_field(int width, std::string_view text) {
  // Filled with '?' beforehand, so a column that the writer leaves untouched shows up in the
  // comparison.
  std::string out(static_cast<std::size_t>(width), '?');
  write_text_field(out.data(), width, text);
  return out;
}

std::string int_field(int width, std::int32_t value) {
  std::string out(static_cast<std::size_t>(width), '?');
  write_int_field(out.data(), width, value);
  return out;
}

std::string fixed_field(int width, int decimals, float value) {
  std::string out(static_cast<std::size_t>(width), '?');
  write_fixed_field(out.data(), width, decimals, value);
  return out;
}

// Text that is too long keeps its leftmost characters, "Fault" in four columns giving "Faul";
// unlike numbers, it is not replaced by asterisks.
TEST(TextField, RightJustifiesAndCuts) {
  struct Case {
    int width;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {6, "Fault", " Fault"},
      {3, "g", "  g"},
      {6, "BOORE:", "BOORE:"},
      {4, "Fault", "Faul"},
      {40, "VELK PROGRAM", "                            VELK PROGRAM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text_field(c.width, c.text), c.expected);
  }
}

// The blanks before a text are laid out in moves of 1, 2, 4 and 8 bytes or
// more, by the size of the gap: every width across those sizes gives exactly
// its blanks, and writes no byte outside the field.
TEST(TextField, EveryGapSizeIsBlanksOnly) {
  for (int width = 0; width <= 40; ++width) {
    SCOPED_TRACE(width);
    // One extra byte on each side of the field: writing starts at offset 1, and both '?' must
    // survive.
    std::string blank(static_cast<std::size_t>(width) + 2, '?');
    write_blank_field(blank.data() + 1, width);
    EXPECT_EQ(blank, "?" + std::string(static_cast<std::size_t>(width), ' ') + "?");
    // A field of width zero has no column for the "x".
    if (width == 0) continue;
    EXPECT_EQ(text_field(width, "x"), std::string(static_cast<std::size_t>(width) - 1, ' ') + "x");
  }
}

// The minus sign takes a column of its own: -12 fits in three columns but -100 needs four. The
// smallest 32-bit integer needs eleven, and in ten it becomes asterisks.
TEST(IntField, DigitsSignAndAsterisks) {
  struct Case {
    int width;
    std::int32_t value;
    const char* expected;
  };
  const Case cases[] = {
      {3, 7, "  7"},
      {3, 0, "  0"},
      {3, -12, "-12"},
      {3, 999, "999"},
      {3, 1000, "***"},
      {3, -100, "***"},
      {2, 99, "99"},
      {2, 100, "**"},
      {2, -9, "-9"},
      {2, -10, "**"},
      {11, std::numeric_limits<std::int32_t>::min(), "-2147483648"},
      {10, std::numeric_limits<std::int32_t>::min(), "**********"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(int_field(c.width, c.value), c.expected);
  }
}

// Rounding works on the exact binary value. 0.0625 is a true tie and goes to the even digit,
// 0.062, while 0.1875 goes to 0.188. The zero before the point is dropped when the columns run
// out, so -0.123 is "-.123" in five columns and "-0.123" in six. A negative value that rounds to
// zero loses its sign, but -0.9996 rounds to -1.000, which needs six columns and so gives
// asterisks.
TEST(FixedField, RoundsTheExactValueTiesToEven) {
  struct Case {
    int width;
    float value;
    const char* expected;
  };
  const Case cases[] = {
      {5, 0.227349f, "0.227"},
      {5, 0.660644f, "0.661"},
      {5, 0x1p-4f, "0.062"} /* 0.0625 */,
      {5, 0x3p-4f, "0.188"} /* 0.1875 */,
      {5, 0x11p-4f, "1.062"} /* 1.0625 */,
      {5, 0.0005f, "0.001"} /* stored just above */,
      {5, 0.0025f, "0.002"} /* stored just below */,
      {5, 0.0004f, "0.000"},
      {5, 0.0f, "0.000"},
      {5, -0.0f, "0.000"},
      {5, -0.0004f, "0.000"},
      {5, -0.0006f, "-.001"},
      {5, -0.123f, "-.123"},
      {5, 0.9996f, "1.000"},
      {5, 9.9994f, "9.999"},
      {5, 0x1.3ffbe6p+3f, "9.999"} /* 9.99949932..., the float below the next */,
      {5, 0x1.3ffbe8p+3f, "*****"} /* 9.99950027..., the least float that rounds to 10.000 */,
      {5, 9.9996f, "*****"},
      {5, 21.48f, "*****"},
      {5, -0.9996f, "*****"},
      {4, 0.227f, ".227"},
      {6, -0.123f, "-0.123"},
      {8, 123.4567f, " 123.457"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " in FIXED(" << c.width << ",3)");
    EXPECT_EQ(fixed_field(c.width, 3, c.value), c.expected);
  }
}

TEST(FixedField, NoDecimalsAndWideFields) {
  // The point is written even with no decimals; a field wider than any
  // float's digits still takes the number, padded with zeros.
  struct Case {
    int width;
    int decimals;
    float value;
    std::string expected;
  };
  const Case cases[] = {
      {5, 0, 12.0f, "  12."},
      {1, 0, 0.4f, "."},
      {2, 0, 0.4f, "0."},
      {4, 0, -2.5f, " -2."},
      {2, 0, -0.4f, "0."},
      {2, 0, 10.0f, "**"},
      // More decimals than a float has digits, below 1: no room for the 0.
      {14, 13, 0.5f, ".5000000000000"},
      {15, 13, 0.5f, "0.5000000000000"},
      {14, 13, -0.5f, "**************"},
      {72, 30, 0x1.fffffep127f, "  340282346638528859811704183484516925440." + std::string(30, '0')},
      {158, 155, 1.0f, " 1." + std::string(155, '0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " in FIXED(" << c.width << "," << c.decimals << ")");
    EXPECT_EQ(fixed_field(c.width, c.decimals, c.value), c.expected);
  }
}

TEST(FixedField, SpecialValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float subnormal = std::numeric_limits<float>::denorm_min();
  EXPECT_EQ(fixed_field(5, 3, inf), "*****");
  EXPECT_EQ(fixed_field(5, 3, -inf), "*****");
  EXPECT_EQ(fixed_field(9, 3, inf), " Infinity");
  EXPECT_EQ(fixed_field(10, 3, -inf), " -Infinity");
  EXPECT_EQ(fixed_field(9, 3, -inf), "*********");
  EXPECT_EQ(fixed_field(5, 3, nan), " NaN ");
  EXPECT_EQ(fixed_field(4, 3, nan), " NaN");
  EXPECT_EQ(fixed_field(3, 3, nan), "***");
  EXPECT_EQ(fixed_field(5, 3, subnormal), "*****");
  EXPECT_EQ(fixed_field(5, 3, -subnormal), "*****");
  // The smallest normal value takes the fixed-point form.
  EXPECT_EQ(fixed_field(5, 3, std::numeric_limits<float>::min()), "0.000");
}

}  // namespace
}  // namespace velk
