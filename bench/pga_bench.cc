// The BOORE PGA of one fault, in ns, over magnitudes 4.5..8 and distances
// 0..200 km.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "bench/typical_faults.h"
#include "gmpe/boore_pga.h"

namespace velk::bench {
namespace {

const TypicalFaults inputs;

void BM_BoorePga(benchmark::State& state) {
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(boore_pga(inputs.magnitude[next], inputs.distance[next]));
    next = (next + 1) & (kTypicalFaults - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoorePga);

}  // namespace
}  // namespace velk::bench

BENCHMARK_MAIN();
