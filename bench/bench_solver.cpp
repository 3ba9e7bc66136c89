// The least-squares layer against the lmder layer from the same starts: time per
// iteration and per fit, counts and final sums of squares, and a quality table.
//
// bench_solver            both tables (the capacity fits over lmder take minutes)
// bench_solver timing     the timing table only
// bench_solver quality    the quality table only
// bench_solver quick      the timing table with the capacity case cut to 10 iterations
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "estimate/random_start.h"
#include "network/jacobian.h"
#include "network/network.h"
#include "numlib/lm_qr.h"
#include "numlib/nls_solver.h"
#include "pool/parallel_rows.h"
#include "state/run_state.h"
#include "support/nls_lmder.h"
#include "support/counted_callbacks.h"
#include "support/series.h"

namespace tarno {
namespace {

// Series: a noisy nonlinear autoregression, the logistic map and the Henon
// map's first coordinate, both with a little observation noise.
enum class Series { autoreg, logistic, henon };
const char* seriesname(Series s) {
  return s == Series::autoreg ? "autoreg" : s == Series::logistic ? "logistic" : "henon";
}

double raw[maxobs + maxlag];

void makeseries(Series kind, int32_t len) {
  uint32_t s = 20240601u;
  auto noise = [&]() {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) / 16777216.0 - 0.5;
  };
  double u = 0.3, v = 0.1;
  for (int32_t k = 0; k < len; ++k) {
    if (kind == Series::autoreg) {
      const double a = k >= 1 ? raw[k - 1] : 0.0;
      const double b = k >= 2 ? raw[k - 2] : 0.0;
      const double c = k >= 5 ? raw[k - 5] : 0.0;
      raw[k] = 0.9 * std::tanh(1.5 * a) - 0.4 * b * c + 0.2 * std::sin(3.0 * c) + 0.2 * noise();
    } else if (kind == Series::logistic) {
      u = 3.9 * u * (1.0 - u);
      raw[k] = u + 0.01 * noise();
    } else {
      const double un = 1.0 - 1.4 * u * u + v;
      v = 0.3 * u;
      u = un;
      raw[k] = u + 0.01 * noise();
    }
  }
}

// Sets the series, the shape and the settings of one fit; the starting
// weights come from the program's own random search with the given seed.
void setup(Series kind, int32_t m, int32_t nlag, int32_t nq, int32_t seed, int32_t maxit) {
  makeseries(kind, m + nlag);
  test::setLaggedSeries(raw, m, nlag, nq);
  rset.iseed = seed;
  rset.parsw = 0;
  rset.maxit = maxit;
  rset.tol = 1.0e-8f;
  RNDSTA();
}

using Layer = void (*)(NlsFcn, NlsJac, int32_t, int32_t, const double*, double*, const double*, int32_t*, double*,
                       double*, double*, double*, int32_t);

using test::countedFcn;
using test::countedJac;
using test::nfcn;
using test::njac;

double xs[maxw];
double fs[maxobs];
double wstart[maxw];
double wout[maxw];
double fvec[maxobs];
double fjac[static_cast<int64_t>(maxobs) * maxw];

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Fit {
  double wall;  // seconds
  int32_t njev;
  int32_t nfev;
  double ssq;
};

// One fit from wfit with the settings the run passes: every limit maxit,
// every tolerance tol; wfit is left as it was.
Fit fit(Layer layer) {
  const int32_t nw = shape.nw;
  int32_t ipar[6];
  double rpar[7];
  ipar[0] = 0;
  nlsDefaults(ipar, rpar);
  for (int32_t k = 2; k <= 4; ++k) ipar[k] = rset.maxit;
  for (int32_t k = 0; k <= 4; ++k) rpar[k] = static_cast<double>(rset.tol);
  for (int32_t i = 0; i < nw; ++i) wstart[i] = wfit[i];
  for (int32_t t = 0; t < ser.ntobs; ++t) fs[t] = 1.0;
  for (int32_t i = 0; i < nw; ++i) xs[i] = 1.0;
  nfcn = njac = 0;
  const double t0 = now();
  layer(countedFcn, countedJac, ser.ntobs, nw, wstart, xs, fs, ipar, rpar, wout, fvec, fjac, maxobs);
  const double wall = now() - t0;
  NLSFCN(ser.ntobs, nw, wout, fvec);
  double ss = 0.0;
  for (int32_t t = 0; t < ser.ntobs; ++t) ss = ss + fvec[t] * fvec[t];
  return Fit{wall, int32_t(njac), int32_t(nfcn), ss};
}

// One Jacobian evaluation at wfit and its factorisation, on the threads set:
// the floor of a solver iteration, whose trial steps and residuals come on top.
double barefloor() {
  static double a[static_cast<int64_t>(maxobs) * maxw];
  static double f[maxobs], r[static_cast<int64_t>(maxw) * maxw], qtf[maxw], acnorm[maxw];
  static int32_t ipvt[maxw];
  const int32_t m = ser.ntobs, n = shape.nw;
  NLSFCN(m, n, wfit, f);
  double best = 1.0e30;
  for (int32_t rep = 0; rep < 3; ++rep) {
    const double t0 = now();
    NLSJAC(m, n, wfit, a, m);
    lmQrFactor(m, n, a, m, fscale, f, r, n, ipvt, qtf, acnorm);
    best = std::min(best, now() - t0);
  }
  return best;
}

struct Size {
  const char* name;
  int32_t m, nlag, hmin, hmax, maxit;
};

void timing(bool quick) {
  const int32_t all = threadCount();
  const Size sizes[] = {
      {"(a) capacity 7000 x 441", maxobs, 20, 20, 20, quick ? 10 : 100},
      {"(b) 7000 x 111", maxobs, 9, 10, 10, 100},
      {"(c) study 2000, 2 lags, 1..10 hidden", 2000, 2, 1, 10, 100},
  };
  std::printf("Timing: new layer (trust-region driver, blocked QR) against the lmder layer, same starts.\n");
  std::printf("Machine: %d usable processors. maxit as shown, tol 1e-8. Iterations = Jacobian evaluations.\n\n", all);
  std::printf("%-38s %3s %-6s %6s %6s %10s %10s %14s %8s %8s\n", "case", "thr", "layer", "iters", "evals",
              "s/fit", "ms/iter", "final SSQ", "speedup", "vs bare");
  for (const Size& sz : sizes) {
    for (int32_t k : {1, 2, all}) {
      setThreads(k);
      Fit tot[2] = {};
      double floorms = 0.0;
      int32_t worse = 0;
      double worst = 0.0;
      for (int32_t h = sz.hmin; h <= sz.hmax; ++h) {
        setup(Series::autoreg, sz.m, sz.nlag, h, 12345, sz.maxit);
        const Fit a = fit(DUNLSJ);
        const Fit b = fit(lmderSolve);
        if (a.ssq > b.ssq) ++worse;
        worst = std::max(worst, a.ssq / b.ssq);
        for (int32_t s = 0; s < 2; ++s) {
          const Fit& f = s == 0 ? a : b;
          tot[s].wall += f.wall;
          tot[s].njev += f.njev;
          tot[s].nfev += f.nfev;
          tot[s].ssq += f.ssq;
        }
        floorms += barefloor() * 1000.0 * a.njev;
      }
      const int32_t nfits = sz.hmax - sz.hmin + 1;
      const double periter[2] = {1000.0 * tot[0].wall / tot[0].njev, 1000.0 * tot[1].wall / tot[1].njev};
      const double bare = floorms / tot[0].njev;
      for (int32_t s = 0; s < 2; ++s) {
        std::printf("%-38s %3d %-6s %6d %6d %10.3f %10.2f %14.6e", sz.name, k, s == 0 ? "new" : "lmder", tot[s].njev,
                    tot[s].nfev, tot[s].wall / nfits, periter[s], tot[s].ssq);
        if (s == 0) {
          std::printf(" %7.1fx %7.2fx\n", periter[1] / periter[0], periter[0] / bare);
        } else {
          std::printf("   (Jacobian + factorisation %.2f ms/iter)\n", bare);
        }
      }
      if (nfits > 1) {
        std::printf("%-38s     new worse than lmder in %d of %d fits, largest ratio new/lmder %.6f\n", "", worse,
                    nfits, worst);
      }
    }
  }
  setThreads(all);
}

// Final sums of squares over many starts: series, sizes and seeds.
void quality() {
  struct Q {
    int32_t m, nlag, nq;
  };
  const Q sizes[] = {{500, 2, 3}, {1000, 4, 5}, {2000, 2, 8}};
  const Series kinds[] = {Series::autoreg, Series::logistic, Series::henon};
  const int32_t seeds[] = {101, 202, 303, 404};
  std::printf("\nQuality: final sum of squares from the same starts (maxit 100, tol 1e-8), %d threads.\n", threadCount());
  std::printf("%-9s %5s %4s %3s %5s %14s %14s %10s %6s %6s\n", "series", "m", "lags", "nq", "seed", "new SSQ",
              "lmder SSQ", "new/lmder", "itnew", "itlm");
  std::vector<double> ratios;
  int32_t nworse = 0;
  int32_t nworse1 = 0;  // worse by more than 0.1 percent
  for (Series kind : kinds) {
    for (const Q& q : sizes) {
      for (int32_t seed : seeds) {
        setup(kind, q.m, q.nlag, q.nq, seed, 100);
        const Fit a = fit(DUNLSJ);
        const Fit b = fit(lmderSolve);
        const double ratio = a.ssq / b.ssq;
        ratios.push_back(ratio);
        const bool worse = a.ssq > b.ssq;
        if (worse) ++nworse;
        if (ratio > 1.001) ++nworse1;
        std::printf("%-9s %5d %4d %3d %5d %14.6e %14.6e %10.6f %6d %6d%s\n", seriesname(kind), q.m, q.nlag, q.nq, seed,
                    a.ssq, b.ssq, ratio, a.njev, b.njev, worse ? "   new worse" : "");
      }
    }
  }
  std::vector<double> sorted = ratios;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  const double median = n % 2 == 1 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
  double logsum = 0.0;
  for (double r : ratios) logsum += std::log(r);
  std::printf("%zu starts: median new/lmder %.6f, geometric mean %.6f; new worse in %d (marked above), by more than "
              "0.1%% in %d\n",
              n, median, std::exp(logsum / n), nworse, nworse1);
}

}  // namespace
}  // namespace tarno

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "all";
  const bool quick = std::strcmp(mode, "quick") == 0;
  if (quick || std::strcmp(mode, "timing") == 0 || std::strcmp(mode, "all") == 0) tarno::timing(quick);
  if (std::strcmp(mode, "quality") == 0 || std::strcmp(mode, "all") == 0) tarno::quality();
  return 0;
}
