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

// The same floats on both Linux architectures the program is built for
// (x86-64 and aarch64): the bits of a grid of values, hashed (FNV-1a),
// of the PGA and of the two math-library results it rests on, log10 and
// pow, as the x86-64 build computes them.  Magnitudes 0 to 10 in steps of
// 0.01, distances 0 to 500 km in steps of 0.5.  A compiler that fused a
// multiply-add, or a math library that rounded one result otherwise,
// changes a hash.
TEST(BoorePga, AGridOfCasesGivesTheSameBitsOnEveryArchitecture) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows build's log10 and pow are mingw-w64's, whose bits these are not";
#endif
  std::uint64_t pga = 14695981039346656037u, logarithm = pga, power = pga;
  const auto mix = [](std::uint64_t& hash, std::uint64_t bits) {
    for (int byte = 0; byte < 8; ++byte) {
      hash = (hash ^ ((bits >> (8 * byte)) & 0xff)) * 1099511628211u;
    }
  };
  for (int i = 0; i <= 1000; ++i) {
    const float magnitude = static_cast<float>(i) * 0.01f;
    for (int j = 0; j <= 1000; ++j) {
      const float distance = static_cast<float>(j) * 0.5f;
      mix(pga, std::bit_cast<std::uint32_t>(boore_pga(magnitude, distance)));
      const double r = std::sqrt(double{distance} * double{distance} + 30.0304);
      mix(logarithm, std::bit_cast<std::uint64_t>(std::log10(r)));
      mix(power,
          std::bit_cast<std::uint64_t>(std::pow(10.0, double{magnitude} * 0.25 - 2.0 - std::log10(r))));
    }
  }
  EXPECT_EQ(pga, 7592154689338163058u);
  EXPECT_EQ(logarithm, 17275899331056736196u);
  EXPECT_EQ(power, 10086373718177886046u);
}

TEST(BoorePga, DistanceSignDoesNotMatter) { EXPECT_EQ(boore_pga(6.5f, -30.0f), boore_pga(6.5f, 30.0f)); }

}  // namespace
}  // namespace velk
