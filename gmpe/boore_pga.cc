#include "gmpe/boore_pga.h"

#include <cmath>

namespace velk {
namespace {

// Single-precision constants: each enters the computation at exactly this
// float value, widened to double.
constexpr float kBase = 10.0f;
constexpr float kReferenceMagnitude = 6.0f;
constexpr float kMagnitudeCoefficient = 0.216f;
constexpr float kConstantTerm = 0.038f;
constexpr float kDistanceCoefficient = 0.777f;
constexpr float kDepthSquared = 30.0304f;  // 5.48 squared

// Rounds to the nearest float as the hardware does, infinity included; a
// plain conversion of a double beyond the float range is undefined.
float nearest_float(double value) {
  constexpr double kOverflowsToInfinity = 0x1.ffffffp127;  // halfway above the largest float
  if (std::fabs(value) >= kOverflowsToInfinity) return value > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(value);
}

}  // namespace

float boore_pga(float magnitude, float distance) {
  const double m = magnitude;
  const double d = distance;
  const double r2 = d * d + double{kDepthSquared};
  const double r = std::sqrt(r2);
  const double l = double{kDistanceCoefficient} * std::log10(r);
  const double e =
      ((m - double{kReferenceMagnitude}) * double{kMagnitudeCoefficient} - double{kConstantTerm}) - l;
  return nearest_float(std::pow(double{kBase}, e));
}

}  // namespace velk
