// The least-squares layer: its defaults, the refusals, each iteration and
// evaluation limit, the absolute function test, and a fit that does as well
// as plain lmder from the same start.
#include "numlib/nls_solver.h"

#include <gtest/gtest.h>

#include <cminpack.h>

#include <cmath>
#include <vector>

namespace tarno {
namespace {

constexpr double eps = 2.220446049250313e-16;

// Calls made by the solver to the test problems below.
int nfcn = 0;
int njac = 0;

// f(x) = c e^-x, m = 1, n = 1: a Gauss-Newton step is exactly 1 in x and
// every step is accepted, so the k-th accepted point is x = k (from x = 0),
// the sum of squares never reaches 0 and no convergence test is met.
constexpr double expc = 1.0e100;
void expFcn(int32_t, int32_t, const double* x, double* f) {
  ++nfcn;
  f[0] = expc * std::exp(-x[0]);
}
void expJac(int32_t, int32_t, const double* x, double* fjac, int32_t) {
  ++njac;
  fjac[0] = -expc * std::exp(-x[0]);
}

// Rosenbrock's residuals 10 (x2 - x1^2) and 1 - x1, with a third residual
// 0.1 (x1 + x2 - 1) so that the minimum has a nonzero sum of squares.
void rosFcn(int32_t, int32_t, const double* x, double* f) {
  ++nfcn;
  f[0] = 10.0 * (x[1] - x[0] * x[0]);
  f[1] = 1.0 - x[0];
  f[2] = 0.1 * (x[0] + x[1] - 1.0);
}
void rosJac(int32_t, int32_t, const double* x, double* fjac, int32_t ld) {
  ++njac;
  fjac[0] = -20.0 * x[0];
  fjac[1] = -1.0;
  fjac[2] = 0.1;
  fjac[ld + 0] = 10.0;
  fjac[ld + 1] = 0.0;
  fjac[ld + 2] = 0.1;
}

struct Settings {
  int32_t ipar[6];
  double rpar[7];
  Settings(int32_t mxiter, int32_t maxfcn, int32_t maxjac, double tol) {
    ipar[0] = 0;
    nlsDefaults(ipar, rpar);
    ipar[2] = mxiter;
    ipar[3] = maxfcn;
    ipar[4] = maxjac;
    for (int32_t k = 0; k < 5; ++k) rpar[k] = tol;
  }
};

// Solves the exponential problem from x = 0 and returns the solution. Unit
// scaling as given (scaling flag 0): the Jacobian's norm of 1e100 would
// otherwise shrink the first trust region to nothing.
double solveExp(Settings s) {
  s.ipar[5] = 0;
  double x0 = 0.0, x = -1.0, xs = 1.0, fs = 1.0, f, fj[1];
  nfcn = njac = 0;
  DUNLSJ(expFcn, expJac, 1, 1, &x0, &xs, &fs, s.ipar, s.rpar, &x, &f, fj, 1);
  return x;
}

TEST(LeastSquaresDefaults, TheDefaultRoutineFillsTheTable) {
  int32_t ipar[6] = {0, -1, -1, -1, -1, -1};
  double rpar[7] = {};
  nlsDefaults(ipar, rpar);
  const int32_t iexp[6] = {1, 15, 100, 400, 100, 1};
  for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(ipar[k], iexp[k]) << "ipar " << k + 1;
  // eps^(1/3), eps^(2/3), eps^2 and 100 eps for eps = 2^-52, to 16 digits.
  const double rexp[7] = {6.055454452393339e-06, 3.666852862501031e-11, 3.666852862501031e-11,
                          4.930380657631324e-32, 2.220446049250313e-14, -999.0, -999.0};
  for (int32_t k = 0; k < 7; ++k) EXPECT_NEAR(rpar[k], rexp[k], 1e-15 * std::fabs(rexp[k])) << "rpar " << k + 1;
}

TEST(LeastSquaresDefaults, AFilledVectorIsLeftAlone) {
  int32_t ipar[6] = {1, 2, 3, 4, 5, 6};
  double rpar[7] = {1, 2, 3, 4, 5, 6, 7};
  nlsDefaults(ipar, rpar);
  for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(ipar[k], k + 1);
  for (int32_t k = 0; k < 7; ++k) EXPECT_EQ(rpar[k], k + 1.0);
}

TEST(LeastSquaresRefusal, FewerResidualsThanUnknownsOrNoneReturnsTheStart) {
  struct Case {
    int32_t m, n;
  };
  const Case cases[] = {{2, 3}, {0, 1}, {-1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m);
    Settings s(100, 100, 100, 1e-8);
    const double start[3] = {0.3, -0.2, 0.9};
    double x[3] = {}, xs[3] = {1, 1, 1}, fs[3] = {1, 1, 1}, f[3], fj[9];
    nfcn = njac = 0;
    DUNLSJ(rosFcn, rosJac, c.m, c.n, start, xs, fs, s.ipar, s.rpar, x, f, fj, 3);
    for (int32_t k = 0; k < c.n; ++k) EXPECT_EQ(x[k], start[k]);
    EXPECT_EQ(nfcn, 0);
    EXPECT_EQ(njac, 0);
  }
}

TEST(LeastSquaresLimits, EachLimitEndsTheSolveAtTheLastAcceptedPoint) {
  // Tolerances 0: only the limits end the solve. With every step accepted,
  // a stop at the k-th Jacobian request leaves x = k - 1 after k - 1
  // Jacobians, and a stop on evaluations after e evaluations leaves x = e - 1.
  struct Case {
    const char* what;
    int32_t mxiter, maxfcn, maxjac;
    double x;
    int jacobians, evaluations;
  };
  const Case cases[] = {
      {"MXITER 7", 7, 1000, 1000, 7.0, 7, 8},
      {"MAXJAC 3", 1000, 1000, 3, 3.0, 3, 4},
      {"MAXFCN 5", 1000, 5, 1000, 4.0, 4, 5},
      {"maxit 1", 1, 1, 1, 1.0, 1, 2},
      {"MXITER default 100", 0, 1000, 1000, 100.0, 100, 101},
      {"MAXFCN default 400", 1000, -3, 1000, 399.0, 399, 400},
      {"MAXJAC default 400", 1000, 1000, 0, 400.0, 400, 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double x = solveExp(Settings(c.mxiter, c.maxfcn, c.maxjac, 0.0));
    EXPECT_NEAR(x, c.x, 1e-9 * c.x);
    EXPECT_EQ(njac, c.jacobians);
    EXPECT_EQ(nfcn, c.evaluations);
  }
}

TEST(LeastSquaresLimits, AbsoluteFunctionToleranceEndsAtTheFirstPointBelowIt) {
  // Half the sum of squares at x = k is c^2 e^-2k / 2; a tolerance between
  // the values at k = 4 and k = 5 stops at x = 5 after five Jacobians.
  Settings s(1000, 1000, 1000, 0.0);
  s.rpar[3] = 0.5 * expc * expc * std::exp(-9.0);
  EXPECT_NEAR(solveExp(s), 5.0, 1e-12);
  EXPECT_EQ(njac, 5);
}

TEST(LeastSquaresLimits, NegativeToleranceTakesTheDefaultAbsoluteTest) {
  // AFTOL = max(eps^2, 1e-40): the first integer k with c^2 e^-2k / 2 at most eps^2.
  int32_t k = 0;
  while (0.5 * expc * expc * std::exp(-2.0 * k) > eps * eps) ++k;
  EXPECT_NEAR(solveExp(Settings(1000, 1000, 1000, -1.0)), double(k), 1e-9 * k);
  EXPECT_EQ(njac, k);
  // A tolerance of 0 is taken as it stands: no absolute test, the iteration limit ends it.
  EXPECT_NEAR(solveExp(Settings(300, 1000, 1000, 0.0)), 300.0, 1e-9 * 300.0);
  EXPECT_GT(300, k);
}

TEST(LeastSquaresFit, NoWorseThanPlainLmderFromTheSameStart) {
  const double start[2] = {-1.2, 1.0};
  Settings s(1000, 1000, 1000, 1e-10);
  double x[2], xs[2] = {1, 1}, fs[3] = {1, 1, 1}, f[3], fj[6];
  DUNLSJ(rosFcn, rosJac, 3, 2, start, xs, fs, s.ipar, s.rpar, x, f, fj, 3);
  const double ours = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];

  // lmder alone, the same tolerances and evaluation limit.
  struct Plain {
    static int fcn(void*, int m, int n, const double* x, double* fv, double* fjac, int ld, int iflag) {
      if (iflag == 1) rosFcn(m, n, x, fv);
      if (iflag == 2) rosJac(m, n, x, fjac, ld);
      return 0;
    }
  };
  double y[2] = {start[0], start[1]}, diag[2], fv[3], fjac[6], qtf[2], wa1[2], wa2[2], wa3[2], wa4[3];
  int ipvt[2], nfev = 0, njev = 0;
  lmder(Plain::fcn, nullptr, 3, 2, y, fv, fjac, 3, 1e-10, 1e-10, 1e-10, 1000, diag, 1, 100.0, 0, &nfev, &njev,
        ipvt, qtf, wa1, wa2, wa3, wa4);
  const double plain = fv[0] * fv[0] + fv[1] * fv[1] + fv[2] * fv[2];
  EXPECT_LE(ours, plain * (1.0 + 1e-12));
  // The residuals returned are those of the solution.
  double g[3];
  rosFcn(3, 2, x, g);
  for (int32_t t = 0; t < 3; ++t) EXPECT_EQ(f[t], g[t]);
}

}  // namespace
}  // namespace tarno
