// Speed of the BDS test of a model's residuals at tarno's observation
// capacity and below: every pair of values counted along the pair table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bds_test.h"

namespace {

// n residuals of a GARCH(1,1)-like recursion driven by a fixed congruential
// generator (uniform innovations): values whose pairs are close often enough.
std::vector<double> residuals(int64_t n) {
  std::vector<double> e(static_cast<size_t>(n));
  uint32_t seed = 20270104u;
  double h = 1.0, last = 0.0;
  for (double& v : e) {
    seed = seed * 1664525u + 1013904223u;
    h = 0.1 + 0.1 * last * last + 0.8 * h;
    last = v = h * ((seed >> 8) / double(1u << 24) - 0.5);
  }
  return e;
}

void BM_BdsTest(benchmark::State& state) {
  const std::vector<double> e = residuals(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(tarno::summary::bdsTest(e).stat[1]);
}
BENCHMARK(BM_BdsTest)->Arg(1000)->Arg(3000)->Arg(7000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
