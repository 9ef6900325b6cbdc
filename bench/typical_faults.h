// The faults the microbenchmarks run over: magnitudes 4.5..8 and distances
// 0..200 km, in 1024 combinations (a power of two, so that an index wraps
// with a mask).
#pragma once

#include <cstddef>

namespace velk::bench {

inline constexpr std::size_t kTypicalFaults = 1024;

struct TypicalFaults {
  TypicalFaults() {
    for (std::size_t i = 0; i < kTypicalFaults; ++i) {
      magnitude[i] = 4.5f + 3.5f * static_cast<float>(i % 37) / 36.0f;
      distance[i] = 200.0f * static_cast<float>(i % 101) / 100.0f;
    }
  }
  float magnitude[kTypicalFaults];
  float distance[kTypicalFaults];
};

}  // namespace velk::bench
