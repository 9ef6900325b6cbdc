#include "gmpe/boore_pga.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace velk {
namespace {

// Expected values computed independently in double precision from the
// float constants, then rounded once to float.
TEST(BoorePga, WorkedCasesGiveTheseExactFloats) {
  struct Case {
    float magnitude, distance, expected;
  };
  const Case cases[] = {
      {7.0f, 10.0f, 0x1.d19c7ep-3f},  // about 0.227349
      {6.0f, 0.0f, 0x1.f4608cp-3f},   // about 0.244325
      {8.0f, 0.0f, 0x1.523ff0p-1f},   // about 0.660644
      {15.0f, 0.0f, 0x1.57a090p+4f},  // about 21.48, too wide for its field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "M " << c.magnitude << " at " << c.distance << " km");
    EXPECT_EQ(std::bit_cast<std::uint32_t>(boore_pga(c.magnitude, c.distance)),
              std::bit_cast<std::uint32_t>(c.expected));
  }
}

TEST(BoorePga, OverflowAndUnderflowNeverFail) {
  EXPECT_EQ(boore_pga(200.0f, 0.0f), HUGE_VALF);
  // log10 PGA of about -43 is below the smallest normal float: subnormal.
  const float tiny = boore_pga(-190.0f, 0.0f);
  EXPECT_GT(tiny, 0.0f);
  EXPECT_LT(tiny, 0x1p-126f);
  EXPECT_EQ(boore_pga(-400.0f, 0.0f), 0.0f);
}

TEST(BoorePga, DistanceSignDoesNotMatter) { EXPECT_EQ(boore_pga(6.5f, -30.0f), boore_pga(6.5f, 30.0f)); }

}  // namespace
}  // namespace velk
