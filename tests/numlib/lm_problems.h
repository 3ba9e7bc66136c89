// Least-squares test problems of Moré, Garbow and Hillstrom (1981) with their
// published minima, an evaluation log, and lmder from cminpack for comparison.
#pragma once

#include <cminpack.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "numlib/lm_step.h"

namespace tarno::lmtest {

// One problem: m residuals in n unknowns, the standard start, and the
// smallest sum of squares published for it (reached from that start).
struct Problem {
  const char* name;
  int32_t m;
  int32_t n;
  void (*fcn)(int32_t m, int32_t n, const double* x, double* f);
  void (*jac)(int32_t m, int32_t n, const double* x, double* fjac, int32_t ld);
  std::vector<double> x0;
  double fstar;
};

inline double& at(double* fjac, int32_t ld, int32_t i, int32_t j) { return fjac[static_cast<int64_t>(j) * ld + i]; }

// Rosenbrock: f1 = 10 (x2 - x1^2), f2 = 1 - x1.
inline void rosf(int32_t, int32_t, const double* x, double* f) {
  f[0] = 10.0 * (x[1] - x[0] * x[0]);
  f[1] = 1.0 - x[0];
}
inline void rosj(int32_t, int32_t, const double* x, double* a, int32_t ld) {
  at(a, ld, 0, 0) = -20.0 * x[0];
  at(a, ld, 0, 1) = 10.0;
  at(a, ld, 1, 0) = -1.0;
  at(a, ld, 1, 1) = 0.0;
}

// Powell badly scaled: f1 = 1e4 x1 x2 - 1, f2 = exp(-x1) + exp(-x2) - 1.0001.
inline void pbsf(int32_t, int32_t, const double* x, double* f) {
  f[0] = 1.0e4 * x[0] * x[1] - 1.0;
  f[1] = std::exp(-x[0]) + std::exp(-x[1]) - 1.0001;
}
inline void pbsj(int32_t, int32_t, const double* x, double* a, int32_t ld) {
  at(a, ld, 0, 0) = 1.0e4 * x[1];
  at(a, ld, 0, 1) = 1.0e4 * x[0];
  at(a, ld, 1, 0) = -std::exp(-x[0]);
  at(a, ld, 1, 1) = -std::exp(-x[1]);
}

// Brown badly scaled: x1 - 1e6, x2 - 2e-6, x1 x2 - 2.
inline void bbsf(int32_t, int32_t, const double* x, double* f) {
  f[0] = x[0] - 1.0e6;
  f[1] = x[1] - 2.0e-6;
  f[2] = x[0] * x[1] - 2.0;
}
inline void bbsj(int32_t, int32_t, const double* x, double* a, int32_t ld) {
  at(a, ld, 0, 0) = 1.0;
  at(a, ld, 0, 1) = 0.0;
  at(a, ld, 1, 0) = 0.0;
  at(a, ld, 1, 1) = 1.0;
  at(a, ld, 2, 0) = x[1];
  at(a, ld, 2, 1) = x[0];
}

// Beale: y_i - x1 (1 - x2^i), y = (1.5, 2.25, 2.625).
inline void bealf(int32_t, int32_t, const double* x, double* f) {
  const double y[3] = {1.5, 2.25, 2.625};
  for (int32_t i = 0; i < 3; ++i) f[i] = y[i] - x[0] * (1.0 - std::pow(x[1], i + 1));
}
inline void bealj(int32_t, int32_t, const double* x, double* a, int32_t ld) {
  for (int32_t i = 0; i < 3; ++i) {
    at(a, ld, i, 0) = -(1.0 - std::pow(x[1], i + 1));
    at(a, ld, i, 1) = (i + 1) * x[0] * std::pow(x[1], i);
  }
}

// Jennrich and Sampson, m = 10: 2 + 2i - (exp(i x1) + exp(i x2)).
inline void jsf(int32_t m, int32_t, const double* x, double* f) {
  for (int32_t i = 1; i <= m; ++i) f[i - 1] = 2.0 + 2.0 * i - (std::exp(i * x[0]) + std::exp(i * x[1]));
}
inline void jsj(int32_t m, int32_t, const double* x, double* a, int32_t ld) {
  for (int32_t i = 1; i <= m; ++i) {
    at(a, ld, i - 1, 0) = -i * std::exp(i * x[0]);
    at(a, ld, i - 1, 1) = -i * std::exp(i * x[1]);
  }
}

// Helical valley.
inline double helth(const double* x) {
  const double th = std::atan(x[1] / x[0]) / (2.0 * std::numbers::pi);
  return x[0] < 0.0 ? th + 0.5 : th;
}
inline void helf(int32_t, int32_t, const double* x, double* f) {
  f[0] = 10.0 * (x[2] - 10.0 * helth(x));
  f[1] = 10.0 * (std::sqrt(x[0] * x[0] + x[1] * x[1]) - 1.0);
  f[2] = x[2];
}
inline void helj(int32_t, int32_t, const double* x, double* a, int32_t ld) {
  const double r2 = x[0] * x[0] + x[1] * x[1];
  const double r = std::sqrt(r2);
  const double tp = 2.0 * std::numbers::pi * r2;
  at(a, ld, 0, 0) = 100.0 * x[1] / tp;
  at(a, ld, 0, 1) = -100.0 * x[0] / tp;
  at(a, ld, 0, 2) = 10.0;
  at(a, ld, 1, 0) = 10.0 * x[0] / r;
  at(a, ld, 1, 1) = 10.0 * x[1] / r;
  at(a, ld, 1, 2) = 0.0;
  at(a, ld, 2, 0) = 0.0;
  at(a, ld, 2, 1) = 0.0;
  at(a, ld, 2, 2) = 1.0;
}

// Bard: y_i - (x1 + u / (v x2 + w x3)), u = i, v = 16 - i, w = min(u, v).
inline const double bardy[15] = {0.14, 0.18, 0.22, 0.25, 0.29, 0.32, 0.35, 0.39,
                                 0.37, 0.58, 0.73, 0.96, 1.34, 2.10, 4.39};
inline void bardf(int32_t, int32_t, const double* x, double* f) {
  for (int32_t i = 1; i <= 15; ++i) {
    const double u = i, v = 16 - i, w = std::fmin(u, v);
    f[i - 1] = bardy[i - 1] - (x[0] + u / (v * x[1] + w * x[2]));
  }
}
inline void bardj(int32_t, int32_t, const double* x, double* a, int32_t ld) {
  for (int32_t i = 1; i <= 15; ++i) {
    const double u = i, v = 16 - i, w = std::fmin(u, v);
    const double d = v * x[1] + w * x[2];
    at(a, ld, i - 1, 0) = -1.0;
    at(a, ld, i - 1, 1) = u * v / (d * d);
    at(a, ld, i - 1, 2) = u * w / (d * d);
  }
}

// Box three-dimensional, m = 10.
inline void boxf(int32_t m, int32_t, const double* x, double* f) {
  for (int32_t i = 1; i <= m; ++i) {
    const double t = 0.1 * i;
    f[i - 1] = std::exp(-t * x[0]) - std::exp(-t * x[1]) - x[2] * (std::exp(-t) - std::exp(-10.0 * t));
  }
}
inline void boxj(int32_t m, int32_t, const double* x, double* a, int32_t ld) {
  for (int32_t i = 1; i <= m; ++i) {
    const double t = 0.1 * i;
    at(a, ld, i - 1, 0) = -t * std::exp(-t * x[0]);
    at(a, ld, i - 1, 1) = t * std::exp(-t * x[1]);
    at(a, ld, i - 1, 2) = -(std::exp(-t) - std::exp(-10.0 * t));
  }
}

// Powell singular: the Jacobian is singular at the solution.
inline void psf(int32_t, int32_t, const double* x, double* f) {
  f[0] = x[0] + 10.0 * x[1];
  f[1] = std::sqrt(5.0) * (x[2] - x[3]);
  f[2] = (x[1] - 2.0 * x[2]) * (x[1] - 2.0 * x[2]);
  f[3] = std::sqrt(10.0) * (x[0] - x[3]) * (x[0] - x[3]);
}
inline void psj(int32_t, int32_t, const double* x, double* a, int32_t ld) {
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j) at(a, ld, i, j) = 0.0;
  at(a, ld, 0, 0) = 1.0;
  at(a, ld, 0, 1) = 10.0;
  at(a, ld, 1, 2) = std::sqrt(5.0);
  at(a, ld, 1, 3) = -std::sqrt(5.0);
  at(a, ld, 2, 1) = 2.0 * (x[1] - 2.0 * x[2]);
  at(a, ld, 2, 2) = -4.0 * (x[1] - 2.0 * x[2]);
  at(a, ld, 3, 0) = 2.0 * std::sqrt(10.0) * (x[0] - x[3]);
  at(a, ld, 3, 3) = -2.0 * std::sqrt(10.0) * (x[0] - x[3]);
}

// Kowalik and Osborne.
inline const double kowy[11] = {0.1957, 0.1947, 0.1735, 0.1600, 0.0844, 0.0627,
                                0.0456, 0.0342, 0.0323, 0.0235, 0.0246};
inline const double kowu[11] = {4.0, 2.0, 1.0, 0.5, 0.25, 0.167, 0.125, 0.1, 0.0833, 0.0714, 0.0625};
inline void kowf(int32_t, int32_t, const double* x, double* f) {
  for (int32_t i = 0; i < 11; ++i) {
    const double u = kowu[i];
    f[i] = kowy[i] - x[0] * (u * u + u * x[1]) / (u * u + u * x[2] + x[3]);
  }
}
inline void kowj(int32_t, int32_t, const double* x, double* a, int32_t ld) {
  for (int32_t i = 0; i < 11; ++i) {
    const double u = kowu[i];
    const double num = u * u + u * x[1];
    const double d = u * u + u * x[2] + x[3];
    at(a, ld, i, 0) = -num / d;
    at(a, ld, i, 1) = -x[0] * u / d;
    at(a, ld, i, 2) = x[0] * num * u / (d * d);
    at(a, ld, i, 3) = x[0] * num / (d * d);
  }
}

// Osborne 1: y_i - (x1 + x2 exp(-t x4) + x3 exp(-t x5)), t = 10 (i - 1).
inline const double osby[33] = {0.844, 0.908, 0.932, 0.936, 0.925, 0.908, 0.881, 0.850, 0.818, 0.784, 0.751,
                                0.718, 0.685, 0.658, 0.628, 0.603, 0.580, 0.558, 0.538, 0.522, 0.506, 0.490,
                                0.478, 0.467, 0.457, 0.448, 0.438, 0.431, 0.424, 0.420, 0.414, 0.411, 0.406};
inline void osbf(int32_t, int32_t, const double* x, double* f) {
  for (int32_t i = 0; i < 33; ++i) {
    const double t = 10.0 * i;
    f[i] = osby[i] - (x[0] + x[1] * std::exp(-t * x[3]) + x[2] * std::exp(-t * x[4]));
  }
}
inline void osbj(int32_t, int32_t, const double* x, double* a, int32_t ld) {
  for (int32_t i = 0; i < 33; ++i) {
    const double t = 10.0 * i;
    at(a, ld, i, 0) = -1.0;
    at(a, ld, i, 1) = -std::exp(-t * x[3]);
    at(a, ld, i, 2) = -std::exp(-t * x[4]);
    at(a, ld, i, 3) = t * x[1] * std::exp(-t * x[3]);
    at(a, ld, i, 4) = t * x[2] * std::exp(-t * x[4]);
  }
}

// Linear function of rank 1: i (sum_j j x_j) - 1; the Jacobian has rank 1.
inline void lr1f(int32_t m, int32_t n, const double* x, double* f) {
  double s = 0.0;
  for (int32_t j = 1; j <= n; ++j) s = s + j * x[j - 1];
  for (int32_t i = 1; i <= m; ++i) f[i - 1] = i * s - 1.0;
}
inline void lr1j(int32_t m, int32_t n, const double*, double* a, int32_t ld) {
  for (int32_t i = 1; i <= m; ++i)
    for (int32_t j = 1; j <= n; ++j) at(a, ld, i - 1, j - 1) = static_cast<double>(i) * j;
}

// Linear function of full rank: x_i - 2/m sum x - 1 (i <= n), -2/m sum x - 1 beyond.
inline void lfrf(int32_t m, int32_t n, const double* x, double* f) {
  double s = 0.0;
  for (int32_t j = 0; j < n; ++j) s = s + x[j];
  for (int32_t i = 0; i < m; ++i) f[i] = (i < n ? x[i] : 0.0) - 2.0 * s / m - 1.0;
}
inline void lfrj(int32_t m, int32_t n, const double*, double* a, int32_t ld) {
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j < n; ++j) at(a, ld, i, j) = (i == j ? 1.0 : 0.0) - 2.0 / m;
}

// Box three-dimensional with an extra first unknown that no residual depends
// on: its Jacobian column is zero everywhere.
inline void boxdf(int32_t m, int32_t, const double* x, double* f) { boxf(m, 3, x + 1, f); }
inline void boxdj(int32_t m, int32_t, const double* x, double* a, int32_t ld) {
  for (int32_t i = 0; i < m; ++i) at(a, ld, i, 0) = 0.0;
  boxj(m, 3, x + 1, a + ld, ld);
}

inline std::vector<Problem> problems() {
  return {
      {"Rosenbrock", 2, 2, rosf, rosj, {-1.2, 1.0}, 0.0},
      {"PowellBadlyScaled", 2, 2, pbsf, pbsj, {0.0, 1.0}, 0.0},
      {"BrownBadlyScaled", 3, 2, bbsf, bbsj, {1.0, 1.0}, 0.0},
      {"Beale", 3, 2, bealf, bealj, {1.0, 1.0}, 0.0},
      {"JennrichSampson", 10, 2, jsf, jsj, {0.3, 0.4}, 124.362},
      {"HelicalValley", 3, 3, helf, helj, {-1.0, 0.0, 0.0}, 0.0},
      {"Bard", 15, 3, bardf, bardj, {1.0, 1.0, 1.0}, 8.21487e-3},
      {"Box3D", 10, 3, boxf, boxj, {0.0, 10.0, 20.0}, 0.0},
      {"PowellSingular", 4, 4, psf, psj, {3.0, -1.0, 0.0, 1.0}, 0.0},
      {"KowalikOsborne", 11, 4, kowf, kowj, {0.25, 0.39, 0.415, 0.39}, 3.07505e-4},
      {"Osborne1", 33, 5, osbf, osbj, {0.5, 1.5, -1.0, 0.01, 0.02}, 5.46489e-5},
      {"LinearRank1", 10, 5, lr1f, lr1j, {1.0, 1.0, 1.0, 1.0, 1.0}, 10.0 * 9.0 / (2.0 * 21.0)},
      {"LinearFullRank", 10, 5, lfrf, lfrj, {1.0, 1.0, 1.0, 1.0, 1.0}, 5.0},
      {"Box3DDeadUnknown", 10, 4, boxdf, boxdj, {0.0, 0.0, 10.0, 20.0}, 0.0},
  };
}

// The problem being solved, for the plain function pointers of the solvers,
// with a log of every residual evaluation: the first point of the least
// residual norm (lmNorm, by which the driver ranks its points: two sums of
// squares a rounding apart may share one norm) and its sum of squares.
struct Log {
  const Problem* p = nullptr;
  int32_t nfcn = 0;
  int32_t njac = 0;
  double best = INFINITY;
  double bestnorm = INFINITY;
  std::vector<double> xbest;
};
inline Log evals;

inline void logfcn(int32_t m, int32_t n, const double* x, double* f) {
  evals.p->fcn(m, n, x, f);
  ++evals.nfcn;
  double ss = 0.0;
  for (int32_t i = 0; i < m; ++i) ss = ss + f[i] * f[i];
  const double norm = tarno::lmNorm(m, f);
  if (norm < evals.bestnorm) {
    evals.best = ss;
    evals.bestnorm = norm;
    evals.xbest.assign(x, x + n);
  }
}
inline void logjac(int32_t m, int32_t n, const double* x, double* a, int32_t ld) {
  evals.p->jac(m, n, x, a, ld);
  ++evals.njac;
}
inline void startlog(const Problem& p) { evals = Log{&p, 0, 0, INFINITY, INFINITY, {}}; }

// The sum of squares of the residuals at x.
inline double ssq(const Problem& p, const std::vector<double>& x) {
  std::vector<double> f(p.m);
  p.fcn(p.m, p.n, x.data(), f.data());
  double s = 0.0;
  for (double v : f) s = s + v * v;
  return s;
}

// lmder from cminpack on problem p from x (in-out), scaling mode 1, step
// bound factor 100, ftol = xtol = tol, gtol = 0.
struct LmderRun {
  double ssq;  // sum of squares at the point returned
  int nfev;
  int njev;
};
inline int lmcallback(void*, int m, int n, const double* x, double* f, double* a, int ld, int iflag) {
  if (iflag == 1) evals.p->fcn(m, n, x, f);
  if (iflag == 2) evals.p->jac(m, n, x, a, ld);
  return 0;
}
inline LmderRun lmderrun(const Problem& p, std::vector<double>& x, double tol, int maxfev) {
  evals.p = &p;
  const int m = p.m, n = p.n;
  std::vector<double> f(m), a(static_cast<size_t>(m) * n), diag(n), qtf(n), w1(n), w2(n), w3(n), w4(m);
  std::vector<int> ipvt(n);
  LmderRun run{0.0, 0, 0};
  lmder(lmcallback, nullptr, m, n, x.data(), f.data(), a.data(), m, tol, tol, 0.0, maxfev, diag.data(), 1, 100.0, 0,
        &run.nfev, &run.njev, ipvt.data(), qtf.data(), w1.data(), w2.data(), w3.data(), w4.data());
  run.ssq = ssq(p, x);
  return run;
}

// lmder's first trust radius: 100 |D x| with D the column norms of the
// Jacobian at x (a zero norm counting as 1), or 100 when that is 0.
inline double lmderradius(const Problem& p, const std::vector<double>& x) {
  std::vector<double> a(static_cast<size_t>(p.m) * p.n);
  p.jac(p.m, p.n, x.data(), a.data(), p.m);
  double dx = 0.0;
  for (int32_t k = 0; k < p.n; ++k) {
    double cs = 0.0;
    for (int32_t i = 0; i < p.m; ++i) cs += a[k * p.m + i] * a[k * p.m + i];
    const double d = cs > 0.0 ? std::sqrt(cs) : 1.0;
    dx += (d * x[k]) * (d * x[k]);
  }
  return dx > 0.0 ? 100.0 * std::sqrt(dx) : 100.0;
}

}  // namespace tarno::lmtest
