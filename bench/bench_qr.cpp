// The factorisation kernels of the solver's Jacobians on one thread, at the
// level the program runs at (TARNO_ISA picks another): leaf, stack and pivoted.
//
// bench_qr                         every shape
// TARNO_ISA=v3 bench_qr            the same with the x86-64-v3 copy and kernels
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "numlib/qr_library.h"

namespace tarno {
namespace {

void noSync(void*) {}
void noPost(void*, int32_t) {}
const QrTeam alone{0, 1, nullptr, noSync, noPost, noPost};

// A full matrix of m x n values in (-1, 1) from a fixed generator.
std::vector<double> filled(int32_t m, int32_t n) {
  std::vector<double> a(static_cast<size_t>(m) * n);
  uint32_t s = 12345u;
  for (double& x : a) {
    s = s * 1664525u + 1013904223u;
    x = (s >> 8) / 8388608.0 - 1.0;
  }
  return a;
}

// Householder QR of an m x n Jacobian: args m, n.
void BM_Leaf(benchmark::State& state) {
  const int32_t m = static_cast<int32_t>(state.range(0));
  const int32_t n = static_cast<int32_t>(state.range(1));
  const std::vector<double> a = filled(m, n);
  std::vector<double> r(a.size()), work(qrLeafWork(n, 1));
  const QrKernels& k = eigenQrKernels();
  for (auto _ : state) {
    std::copy(a.begin(), a.end(), r.begin());
    k.leaf(m, n, r.data(), m, work.data(), alone);
    benchmark::DoNotOptimize(r.data());
  }
  state.counters["GFlop/s"] = benchmark::Counter(
      2.0 * n * n * (m - n / 3.0) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Leaf)
    ->Args({2000, 4})
    ->Args({2000, 33})
    ->Args({500, 33})
    ->Args({2000, 97})
    ->Args({7000, 441})
    ->Args({1000, 442})  // one of the seven leaves at capacity
    ->Unit(benchmark::kMicrosecond);

// QR of two stacked n x (n + 1) triangles, as the trial steps make it: arg n.
void BM_Stack(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<double> a = filled(n, n + 1), b = filled(n, n + 1);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = j + 1; i < n; ++i) a[static_cast<size_t>(j) * n + i] = b[static_cast<size_t>(j) * n + i] = 0.0;
  std::vector<double> ra(a.size()), rb(b.size()), work(qrStackWork(n + 1, 1));
  const QrKernels& k = eigenQrKernels();
  for (auto _ : state) {
    std::copy(a.begin(), a.end(), ra.begin());
    std::copy(b.begin(), b.end(), rb.begin());
    k.stack(n, n + 1, ra.data(), n, rb.data(), n, work.data(), alone);
    benchmark::DoNotOptimize(ra.data());
  }
}
BENCHMARK(BM_Stack)->Arg(33)->Arg(97)->Arg(441)->Unit(benchmark::kMicrosecond);

// Householder QR with column pivoting of an n x n triangle: arg n.
void BM_Pivoted(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> a = filled(n, n), q = filled(n, 1);
  std::vector<double> r(a.size()), qtf(n), work(qrPivotedWork(n, 1));
  std::vector<int32_t> jpvt(n);
  const QrKernels& k = eigenQrKernels();
  for (auto _ : state) {
    std::copy(a.begin(), a.end(), r.begin());
    std::copy(q.begin(), q.end(), qtf.begin());
    k.pivoted(n, r.data(), n, jpvt.data(), qtf.data(), work.data(), alone);
    benchmark::DoNotOptimize(r.data());
  }
}
BENCHMARK(BM_Pivoted)->Arg(33)->Arg(97)->Arg(441)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarno

BENCHMARK_MAIN();
