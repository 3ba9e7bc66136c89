// Speed of the fit at capacity: the residual and Jacobian routines, the random
// search, one solver iteration, its factorisation and one trial step on 1, 2
// and all threads, and the least-squares fit per solver iteration, on a noisy series.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "estimate/fit_network.h"
#include "estimate/random_start.h"
#include "network/jacobian.h"
#include "network/network.h"
#include "numlib/lm_qr.h"
#include "numlib/nls_solver.h"
#include "pool/parallel_rows.h"
#include "state/run_state.h"
#include "support/counted_callbacks.h"
#include "support/series.h"

namespace tarno {
namespace {

// 7000 observations of a noisy nonlinear autoregression with 20 lagged inputs
// and 20 hidden units: nw = 20 * 21 + 20 + 1 = 441, every capacity in use.
constexpr int32_t nobs = maxobs;
constexpr int32_t nlags = maxlag;
constexpr int32_t nhid = 20;

void setCapacitySeries() {
  static bool done = false;
  if (done) return;
  done = true;
  static double x[nobs + nlags];
  uint32_t s = 20240601u;
  for (int32_t k = 0; k < nobs + nlags; ++k) {
    s = s * 1664525u + 1013904223u;
    const double noise = ((s >> 8) / 16777216.0 - 0.5) * 0.2;
    const double a = k >= 1 ? x[k - 1] : 0.0;
    const double b = k >= 2 ? x[k - 2] : 0.0;
    const double c = k >= 5 ? x[k - 5] : 0.0;
    x[k] = 0.9 * std::tanh(1.5 * a) - 0.4 * b * c + 0.2 * std::sin(3.0 * c) + noise;
  }
  test::setLaggedSeries(x, nobs, nlags, nhid);
  rset.iseed = 12345;
  rset.parsw = 0;
  rset.tol = 1.0e-8f;
  for (double& v : xscale) v = 1.0;
  for (double& v : fscale) v = 1.0;
}

void BM_Residuals(benchmark::State& state) {
  setCapacitySeries();
  RNDSTA();
  static double f[maxobs];
  for (auto _ : state) {
    NLSFCN(nobs, shape.nw, wfit, f);
    benchmark::DoNotOptimize(f[nobs - 1]);
  }
}
BENCHMARK(BM_Residuals)->Unit(benchmark::kMillisecond);

void BM_Jacobian(benchmark::State& state) {
  setCapacitySeries();
  RNDSTA();
  static double fjac[static_cast<int64_t>(maxobs) * maxw];
  for (auto _ : state) {
    NLSJAC(nobs, shape.nw, wfit, fjac, maxobs);
    benchmark::DoNotOptimize(fjac[0]);
  }
}
BENCHMARK(BM_Jacobian)->Unit(benchmark::kMillisecond);

void BM_RandomSearch(benchmark::State& state) {
  setCapacitySeries();
  for (auto _ : state) RNDSTA();
}
BENCHMARK(BM_RandomSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

// A Jacobian at capacity and its factorisation, with the threads of the
// benchmark's argument; endCapacity labels the benchmark and goes back to
// the default threads.
struct CapacityJacobian {
  double fjac[static_cast<int64_t>(maxobs) * maxw], f[maxobs];
  double r[static_cast<int64_t>(maxw) * maxw], s[static_cast<int64_t>(maxw) * (maxw + 1)];
  double qtf[maxw], acnorm[maxw], diag[maxw], x[maxw];
  int32_t ipvt[maxw];
};

CapacityJacobian& capacityJacobian(benchmark::State& state) {
  static CapacityJacobian cj;
  setCapacitySeries();
  RNDSTA();
  setThreads(static_cast<int32_t>(state.range(0)));
  NLSFCN(nobs, shape.nw, wfit, cj.f);
  NLSJAC(nobs, shape.nw, wfit, cj.fjac, maxobs);
  lmQrFactor(nobs, shape.nw, cj.fjac, maxobs, fscale, cj.f, cj.r, shape.nw, cj.ipvt, cj.qtf, cj.acnorm);
  for (int32_t k = 0; k < shape.nw; ++k) cj.diag[k] = cj.acnorm[k] > 0.0 ? cj.acnorm[k] : 1.0;
  return cj;
}

void endCapacity(benchmark::State& state) {
  state.SetLabel(std::to_string(threadCount()) + " threads");
  setThreads(0);
}

// One solver iteration at capacity as the driver makes it: the Jacobian, its
// factorisation, three trial steps of the LM parameter (the driver's usual
// count) and the residuals at the new point. Argument: the threads (0: all
// the process may use).
void BM_CapacityIteration(benchmark::State& state) {
  CapacityJacobian& cj = capacityJacobian(state);
  const int32_t n = shape.nw;
  for (auto _ : state) {
    NLSJAC(nobs, n, wfit, cj.fjac, maxobs);
    lmQrFactor(nobs, n, cj.fjac, maxobs, fscale, cj.f, cj.r, n, cj.ipvt, cj.qtf, cj.acnorm);
    for (int32_t k = 0; k < n; ++k) cj.diag[k] = cj.acnorm[k] > 0.0 ? cj.acnorm[k] : 1.0;
    for (double par : {1.0e-1, 1.0e-2, 1.0e-3}) lmSolve(n, cj.r, n, cj.ipvt, cj.diag, cj.qtf, par, cj.x, cj.s, n);
    NLSFCN(nobs, n, wfit, cj.f);
    benchmark::DoNotOptimize(cj.x[0]);
  }
  endCapacity(state);
}
BENCHMARK(BM_CapacityIteration)
    ->Arg(1)->Arg(2)->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// The two steps of an iteration that the kernels make, alone, from the same
// Jacobian as BM_CapacityIteration: its factorisation, and one trial step
// (par = 1e-2). Same argument.
void BM_CapacityFactor(benchmark::State& state) {
  CapacityJacobian& cj = capacityJacobian(state);
  for (auto _ : state) {
    lmQrFactor(nobs, shape.nw, cj.fjac, maxobs, fscale, cj.f, cj.r, shape.nw, cj.ipvt, cj.qtf, cj.acnorm);
    benchmark::DoNotOptimize(cj.r[0]);
  }
  endCapacity(state);
}
BENCHMARK(BM_CapacityFactor)
    ->Arg(1)->Arg(2)->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

void BM_CapacityTrialStep(benchmark::State& state) {
  CapacityJacobian& cj = capacityJacobian(state);
  for (auto _ : state) {
    lmSolve(shape.nw, cj.r, shape.nw, cj.ipvt, cj.diag, cj.qtf, 1.0e-2, cj.x, cj.s, shape.nw);
    benchmark::DoNotOptimize(cj.x[0]);
  }
  endCapacity(state);
}
BENCHMARK(BM_CapacityTrialStep)
    ->Arg(1)->Arg(2)->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// The fit as FITNET makes it, with counting wrappers around the callbacks so
// that the time can be given per solver iteration (one Jacobian each).
using test::countedFcn;
using test::countedJac;
using test::nfcn;
using test::njac;

void BM_CapacityFit(benchmark::State& state) {
  setCapacitySeries();
  const int32_t maxit = static_cast<int32_t>(state.range(0));
  static double wstart[maxw], x[maxw], fvec[maxobs];
  static double fjac[static_cast<int64_t>(maxobs) * maxw];
  RNDSTA();
  for (int32_t k = 0; k < shape.nw; ++k) wstart[k] = wfit[k];
  nfcn = njac = 0;
  for (auto _ : state) {
    int32_t ipar[6];
    double rpar[7];
    ipar[0] = 0;
    nlsDefaults(ipar, rpar);
    for (int32_t k = 2; k <= 4; ++k) ipar[k] = maxit;
    for (int32_t k = 0; k <= 4; ++k) rpar[k] = static_cast<double>(rset.tol);
    DUNLSJ(countedFcn, countedJac, nobs, shape.nw, wstart, xscale, fscale, ipar, rpar, x, fvec, fjac, maxobs);
    benchmark::DoNotOptimize(x[0]);
  }
  state.counters["iterations"] = benchmark::Counter(double(njac), benchmark::Counter::kAvgIterations);
  state.counters["evaluations"] = benchmark::Counter(double(nfcn), benchmark::Counter::kAvgIterations);
  state.counters["s_per_iteration"] =
      benchmark::Counter(double(njac), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CapacityFit)->Arg(20)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace tarno

BENCHMARK_MAIN();
