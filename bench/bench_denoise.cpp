// Speed of tarno-prep --denoise at the observation capacity: the noise level
// (30 nearest windows of every value) and one reduction pass, and the nearest
// windows found by the box grid beside the same search over all pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "noise_reduction.h"
#include "window_grid.h"

namespace {

using namespace tarno::prep;

// 7000 values of the logistic map x(t+1) = 4 x(t) (1 - x(t)) with uniform
// noise of about 2 % of its sd from a fixed congruential generator.
std::vector<double> noisyLogistic() {
  std::vector<double> x(7000);
  double v = 0.3;
  uint32_t seed = 20270103u;
  for (double& y : x) {
    v = 4.0 * v * (1.0 - v);
    seed = seed * 1664525u + 1013904223u;
    y = v + 0.0123 * ((seed >> 8) / double(1u << 24) - 0.5);
  }
  return x;
}

const std::vector<double> series = noisyLogistic();
constexpr int32_t noiseLag[4] = {-2, -1, 1, 2};

void BM_NoiseLevel(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(noiseLevel(series).sigma);
}
BENCHMARK(BM_NoiseLevel)->Unit(benchmark::kMillisecond);

void BM_ReductionPass(benchmark::State& state) {
  const double eps = 2.0 * noiseLevel(series).sigma;
  std::vector<double> y;
  for (auto _ : state) benchmark::DoNotOptimize(reductionPass(series, int32_t(state.range(0)), eps, y));
}
BENCHMARK(BM_ReductionPass)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);

// The 30 nearest windows of every value, by the grid.
void BM_NearestByGrid(benchmark::State& state) {
  std::vector<size_t> near;
  for (auto _ : state) {
    WindowGrid grid;
    grid.build(series, 2, series.size() - 3, noiseLag, 4, 1, 2, 4.0 * 0.35 / 84.0, 256);
    for (size_t t = 2; t + 3 <= series.size(); ++t) grid.nearest(t, 30, near);
    benchmark::DoNotOptimize(near.data());
  }
}
BENCHMARK(BM_NearestByGrid)->Unit(benchmark::kMillisecond);

// The same 30 nearest windows by the distances to every other window.
void BM_NearestByAllPairs(benchmark::State& state) {
  WindowGrid grid;
  grid.build(series, 2, series.size() - 3, noiseLag, 4, 1, 2, 1.0, 1);
  std::vector<std::pair<double, size_t>> d;
  for (auto _ : state) {
    for (size_t t = 2; t + 3 <= series.size(); ++t) {
      d.clear();
      for (size_t s = 2; s + 3 <= series.size(); ++s) {
        if (s != t) d.emplace_back(grid.distance(s, t), s);
      }
      std::nth_element(d.begin(), d.begin() + 29, d.end());
    }
    benchmark::DoNotOptimize(d.data());
  }
}
BENCHMARK(BM_NearestByAllPairs)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
