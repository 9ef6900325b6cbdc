// The BOORE PGA of one fault, in ns, over magnitudes 4.5..8 and distances
// 0..200 km.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "gmpe/boore_pga.h"

namespace velk::bench {
namespace {

constexpr std::size_t kFaults = 1024;  // a power of two

struct Inputs {
  Inputs() {
    for (std::size_t i = 0; i < kFaults; ++i) {
      magnitude[i] = 4.5f + 3.5f * static_cast<float>(i % 37) / 36.0f;
      distance[i] = 200.0f * static_cast<float>(i % 101) / 100.0f;
    }
  }
  float magnitude[kFaults];
  float distance[kFaults];
};
const Inputs inputs;

void BM_BoorePga(benchmark::State& state) {
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(boore_pga(inputs.magnitude[next], inputs.distance[next]));
    next = (next + 1) & (kFaults - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoorePga);

}  // namespace
}  // namespace velk::bench

BENCHMARK_MAIN();
