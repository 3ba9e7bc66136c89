// Speed of the exponent step at the largest sizes: the QR estimate, the HAC
// errors (the quadratic spectral kernel runs over every lag) and one whole call.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/capacity.h"
#include "lyapunov/exponent_estimate.h"
#include "lyapunov/hac_errors.h"
#include "lyapunov/lyapex.h"
#include "state/run_state.h"

namespace {

using namespace tarno;

// Pseudo-random derivatives in [-1.5, 1.5) for every observation and lag.
std::vector<double> derivatives() {
  std::vector<double> d(maxobs * maxlag);
  uint32_t seed = 20240611u;
  for (double& x : d) {
    seed = seed * 1664525u + 1013904223u;
    x = ((seed >> 8) / double(1u << 24) - 0.5) * 3.0;
  }
  return d;
}

void BM_QrEstimate(benchmark::State& state) {
  const int32_t nlag = static_cast<int32_t>(state.range(0));
  const std::vector<double> deriv = derivatives();
  std::vector<double> lterm(maxobs * maxlag);
  double lambda[maxlag];
  for (auto _ : state) {
    estimateExponents(nlag, maxobs, deriv.data(), maxobs, lambda, lterm.data());
    benchmark::DoNotOptimize(lambda);
  }
}
BENCHMARK(BM_QrEstimate)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);

// HAC errors of 20 exponents over 7000 terms; the terms are restored before each
// call (a 1 MB copy) because the errors centre them in place.
void BM_HacErrors(benchmark::State& state) {
  const std::vector<double> deriv = derivatives();
  std::vector<double> terms(maxobs * maxlag), lterm(maxobs * maxlag);
  double lambda[maxlag], senw[maxlag], sepz[maxlag], seqs[maxlag];
  estimateExponents(maxlag, maxobs, deriv.data(), maxobs, lambda, terms.data());
  for (auto _ : state) {
    lterm = terms;
    HACSE(maxlag, maxobs, lambda, lterm.data(), senw, sepz, seqs);
    benchmark::DoNotOptimize(seqs);
  }
}
BENCHMARK(BM_HacErrors)->Unit(benchmark::kMillisecond);

// One exponent step at 7000 observations and 20 lags, the block going to a
// scratch report file and the console to /dev/null.
void BM_Lyapex(benchmark::State& state) {
  const std::vector<double> deriv = derivatives();
  double lambda[maxlag];
  char name[] = "/tmp/bench_lyapunov_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) {
    state.SkipWithError("cannot create a scratch report file");
    return;
  }
  close(fd);
  report.append(name, static_cast<int32_t>(std::strlen(name)));
  const int devnull = open("/dev/null", O_WRONLY);
  const int saved = dup(STDOUT_FILENO);
  for (auto _ : state) {
    std::fflush(stdout);
    dup2(devnull, STDOUT_FILENO);
    LYAPEX(maxlag, maxobs, deriv.data(), maxobs, lambda);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
  }
  close(saved);
  close(devnull);
  report.close();
  std::remove(name);
}
BENCHMARK(BM_Lyapex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
