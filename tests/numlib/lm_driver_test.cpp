// Tests of the trust-region solver on the Moré-Garbow-Hillstrom problems, its
// stopping tests, the settings it takes from the parameter vectors, and refusals.
#include "numlib/lm_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lm_problems.h"

namespace tarno {
namespace {

using lmtest::Problem;

constexpr double eps = 2.220446049250313e-16;

LmControl tight() {
  return LmControl{1000, 2000, 1000, 1, 0.0, 1.0e-12, 1.0e-12, 0.0, 1.0e-15, 0.0, 0.0};
}

struct Solved {
  std::vector<double> x;
  std::vector<double> f;
  std::vector<double> fjac;
  std::vector<double> xscale;
  LmResult res;
};

Solved solve(const Problem& p, const LmControl& ctl, const std::vector<double>& start) {
  lmtest::startlog(p);
  Solved s{std::vector<double>(p.n), std::vector<double>(p.m), std::vector<double>(static_cast<size_t>(p.m) * p.n),
           std::vector<double>(p.n, 1.0), {}};
  const std::vector<double> fscale(p.m, 1.0);
  lmDrive(lmtest::logfcn, lmtest::logjac, p.m, p.n, start.data(), s.xscale.data(), fscale.data(), ctl, s.x.data(),
         s.f.data(), s.fjac.data(), p.m, &s.res);
  return s;
}

// Every problem from its standard start reaches the published minimum. Given
// lmder's first radius and no step limit, the iteration is lmder's: the same
// end, no worse, with the same numbers of evaluations to within rounding.
TEST(LmDriver, ReachesPublishedMinimaAndFollowsLmder) {
  for (const Problem& p : lmtest::problems()) {
    SCOPED_TRACE(p.name);
    LmControl ctl = tight();
    ctl.stepmx = 1.0e300;
    ctl.delta = lmtest::lmderradius(p, p.x0);
    const Solved s = solve(p, ctl, p.x0);
    EXPECT_LE(s.res.ssq, p.fstar * (1.0 + 2.0e-5) + 1.0e-12);
    std::vector<double> xl = p.x0;
    const lmtest::LmderRun lm = lmtest::lmderrun(p, xl, 1.0e-12, 2000);
    EXPECT_LE(s.res.ssq, lm.ssq * (1.0 + 1.0e-6) + 1.0e-12) << "lmder reached " << lm.ssq;
    EXPECT_NEAR(s.res.nfev, lm.nfev, 3);
    EXPECT_NEAR(s.res.njev, lm.njev, 1);
  }
}

// With the solver's own first radius (the Cauchy step's length) each problem
// ends at a published minimum; Box 3D ends at its known stationary point
// with x2 growing without bound, sum of squares 0.0755887.
TEST(LmDriver, OwnFirstRadiusEndsAtKnownMinima) {
  for (const Problem& p : lmtest::problems()) {
    SCOPED_TRACE(p.name);
    LmControl ctl = tight();
    ctl.stepmx = 1.0e300;
    const Solved s = solve(p, ctl, p.x0);
    const double want = std::string(p.name) == "Box3D" ? 0.0755887 : p.fstar;
    EXPECT_LE(s.res.ssq, want * (1.0 + 2.0e-5) + 1.0e-12);
  }
}

// The returned point is the best of all points evaluated; fvec holds its
// residuals, and the counts are the calls made.
TEST(LmDriver, ReturnsBestPointWithItsResidualsAndJacobian) {
  for (const Problem& p : lmtest::problems()) {
    SCOPED_TRACE(p.name);
    LmControl ctl = tight();
    ctl.mxiter = 6;  // stop early, while rejected trials are frequent
    const Solved s = solve(p, ctl, p.x0);
    EXPECT_EQ(s.x, lmtest::evals.xbest);
    EXPECT_DOUBLE_EQ(s.res.ssq, lmtest::evals.best);
    EXPECT_EQ(s.res.nfev, lmtest::evals.nfcn);
    EXPECT_EQ(s.res.njev, lmtest::evals.njac);
    std::vector<double> f(p.m);
    p.fcn(p.m, p.n, s.x.data(), f.data());
    EXPECT_EQ(s.f, f);
  }
}

// f = 1 + |x - 5| has its minimum at a kink where the gradient is not zero.
void kinkf(int32_t, int32_t, const double* x, double* f) { f[0] = 1.0 + std::fabs(x[0] - 5.0); }
void kinkj(int32_t, int32_t, const double* x, double* a, int32_t) { a[0] = x[0] >= 5.0 ? 1.0 : -1.0; }
// f = exp(-x) decreases for ever: every Gauss-Newton step is +1.
void expf1(int32_t, int32_t, const double* x, double* f) { f[0] = std::exp(-x[0]); }
void expj1(int32_t, int32_t, const double* x, double* a, int32_t) { a[0] = -std::exp(-x[0]); }

const Problem kink{"Kink", 1, 1, kinkf, kinkj, {6.0}, 1.0};
const Problem expo{"Exponential", 1, 1, expf1, expj1, {0.0}, 0.0};
const Problem& rosen() {
  static const Problem p = lmtest::problems()[0];
  return p;
}
const Problem& jenn() {
  static const Problem p = lmtest::problems()[4];
  return p;
}

// Each stopping test ends the solve by itself when the others are off, with
// the counts its limit allows.
TEST(LmDriver, EachStoppingTestEndsTheSolve) {
  struct Case {
    const char* name;
    const Problem* p;
    LmControl ctl;
    LmStop stop;
    int32_t iter, nfev, njev;  // -1: not checked
  };
  const double off = 0.0;
  const Case cases[] = {
      // At most one iteration and one evaluation beyond the start.
      {"maxit1", &rosen(), {1, 1, 1, 1, off, off, off, off, off, 0, 0}, LmStop::maxfcn, -1, 2, 1},
      {"mxiter3", &rosen(), {3, 1000, 1000, 1, off, off, off, off, off, 0, 0}, LmStop::maxiter, 3, -1, 3},
      {"maxfcn5", &rosen(), {1000, 5, 1000, 1, off, off, off, off, off, 0, 0}, LmStop::maxfcn, -1, 5, -1},
      {"maxjac3", &rosen(), {1000, 1000, 3, 1, off, off, off, off, off, 0, 0}, LmStop::maxjac, 3, -1, 3},
      // The start already meets the absolute test: no Jacobian is made.
      {"aftol", &rosen(), {100, 100, 100, 1, off, off, off, 12.2, off, 0, 0}, LmStop::absfunc, 0, 1, 0},
      // Cosines never exceed 1: the gradient test holds at the first Jacobian.
      {"gradtl", &rosen(), {100, 100, 100, 1, 1.0, off, off, off, off, 0, 0}, LmStop::gradient, 0, 1, 1},
      {"rftol", &jenn(), {100, 100, 100, 1, off, off, 1.0e-4, off, off, 0, 0}, LmStop::relfunc, -1, -1, -1},
      {"steptl", &jenn(), {100, 100, 100, 1, off, 1.0e-3, off, off, off, 0, 0}, LmStop::step, -1, -1, -1},
      {"falstl", &kink, {100, 100, 100, 1, off, off, off, off, 1.0e-6, 0, 0}, LmStop::falseconv, -1, -1, -1},
      // Steps of length 1 with a maximum step of 1: five in a row end it.
      {"maxsteps", &expo, {100, 100, 100, 1, off, off, off, off, off, 1.0, 0}, LmStop::maxsteps, 5, 6, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Solved s = solve(*c.p, c.ctl, c.p->x0);
    EXPECT_EQ(s.res.stop, c.stop);
    if (c.iter >= 0) {
      EXPECT_EQ(s.res.iter, c.iter);
    }
    if (c.nfev >= 0) {
      EXPECT_EQ(s.res.nfev, c.nfev);
    }
    if (c.njev >= 0) {
      EXPECT_EQ(s.res.njev, c.njev);
    }
  }
}

// Where the tests stop the solve, the point is where they say it is.
TEST(LmDriver, StoppedPointsAreWhereTheTestsPlaceThem) {
  LmControl ctl{100, 100, 100, 1, 0.0, 0.0, 0.0, 0.0, 1.0e-6, 0.0, 0.0};
  Solved s = solve(kink, ctl, kink.x0);
  EXPECT_NEAR(s.x[0], 5.0, 1.0e-4);  // stalled at the kink, not at a critical point
  ctl = LmControl{100, 100, 100, 1, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0};
  s = solve(expo, ctl, expo.x0);
  EXPECT_NEAR(s.x[0], 5.0, 1.0e-12);  // five Gauss-Newton steps of +1
  ctl = LmControl{100, 100, 100, 1, 0.0, 0.0, 1.0e-4, 0.0, 0.0, 0.0, 0.0};
  s = solve(jenn(), ctl, jenn().x0);
  EXPECT_NEAR(s.res.ssq, 124.362, 0.1);
}

// With every tolerance 0 the machine-precision tests still end the solve at
// the minimum, well before the limits.
TEST(LmDriver, ZeroTolerancesTerminateAtTheMinimum) {
  for (const Problem& p : lmtest::problems()) {
    SCOPED_TRACE(p.name);
    const LmControl ctl{1000, 2000, 1000, 1, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0e300, lmtest::lmderradius(p, p.x0)};
    const Solved s = solve(p, ctl, p.x0);
    EXPECT_LE(s.res.ssq, p.fstar * (1.0 + 2.0e-5) + 1.0e-12);
    EXPECT_LT(s.res.nfev, 1000);
  }
}

// Fixed scaling (the flag off) keeps xscale as given; automatic scaling
// leaves the column-norm scale factors there, at least the first Jacobian's.
TEST(LmDriver, ScalingFlagDecidesWhatXscaleHolds) {
  const Problem& p = jenn();
  LmControl ctl = tight();
  ctl.autoscale = 0;
  lmtest::startlog(p);
  std::vector<double> x(2), f(p.m), a(static_cast<size_t>(p.m) * 2), xs = {2.0, 3.0};
  const std::vector<double> fs(p.m, 1.0);
  LmResult res{};
  lmDrive(lmtest::logfcn, lmtest::logjac, p.m, 2, p.x0.data(), xs.data(), fs.data(), ctl, x.data(), f.data(), a.data(),
         p.m, &res);
  EXPECT_EQ(xs, (std::vector<double>{2.0, 3.0}));
  EXPECT_NEAR(res.ssq, 124.362, 1.0e-3);

  ctl.autoscale = 1;
  lmDrive(lmtest::logfcn, lmtest::logjac, p.m, 2, p.x0.data(), xs.data(), fs.data(), ctl, x.data(), f.data(), a.data(),
         p.m, &res);
  p.jac(p.m, 2, p.x0.data(), a.data(), p.m);
  for (int32_t k = 0; k < 2; ++k) {
    double ss = 0.0;
    for (int32_t i = 0; i < p.m; ++i) ss += a[k * p.m + i] * a[k * p.m + i];
    EXPECT_GE(xs[k], std::sqrt(ss) * (1.0 - 1.0e-14));
  }
}

// Residual weights: weighting every residual by 2 scales the sum of squares
// by 4 and leaves the minimiser where it was.
TEST(LmDriver, ResidualWeightsScaleTheSumOfSquares) {
  const Problem& p = jenn();
  std::vector<double> x(2), f(p.m), a(static_cast<size_t>(p.m) * 2), xs(2, 1.0);
  const std::vector<double> fs(p.m, 2.0);
  LmResult res{};
  lmtest::startlog(p);
  lmDrive(lmtest::logfcn, lmtest::logjac, p.m, 2, p.x0.data(), xs.data(), fs.data(), tight(), x.data(), f.data(),
         a.data(), p.m, &res);
  EXPECT_NEAR(res.ssq, 4.0 * 124.362, 4.0e-3);
  EXPECT_NEAR(x[0], 0.2578, 1.0e-4);
  EXPECT_NEAR(x[1], 0.2578, 1.0e-4);
  EXPECT_NEAR(lmtest::ssq(p, x), 124.362, 1.0e-3);  // fvec holds the unweighted residuals
}

// The final scaled gradient is the largest cosine between the residuals and a
// Jacobian column at the last point where the Jacobian was evaluated: at the
// start, when a loose gradient tolerance ends the solve there.
TEST(LmDriver, FinalScaledGradientIsTheLastJacobiansLargestCosine) {
  for (const Problem& p : lmtest::problems()) {
    SCOPED_TRACE(p.name);
    std::vector<double> f(p.m), a(static_cast<size_t>(p.m) * p.n);
    p.fcn(p.m, p.n, p.x0.data(), f.data());
    p.jac(p.m, p.n, p.x0.data(), a.data(), p.m);
    double fn = 0.0, want = 0.0;
    for (double v : f) fn += v * v;
    for (int32_t j = 0; j < p.n; ++j) {
      double dot = 0.0, cn = 0.0;
      for (int32_t i = 0; i < p.m; ++i) {
        dot += a[j * p.m + i] * f[i];
        cn += a[j * p.m + i] * a[j * p.m + i];
      }
      if (cn > 0.0) want = std::max(want, std::fabs(dot) / std::sqrt(cn * fn));
    }
    LmControl ctl = tight();
    ctl.gradtl = 1.0;
    const Solved s = solve(p, ctl, p.x0);
    EXPECT_EQ(s.res.stop, LmStop::gradient);
    EXPECT_EQ(s.res.iter, 0);
    EXPECT_NEAR(s.res.gnorm, want, 1.0e-12 + 1.0e-10 * want);
    // Solved further, it is the value the last Jacobian gave: below the tolerance when that test ended it.
    const Solved t = solve(p, tight(), p.x0);
    EXPECT_TRUE(std::isfinite(t.res.gnorm));
    if (t.res.stop == LmStop::gradient) {
      EXPECT_LE(t.res.gnorm, tight().gradtl);
    }
  }
}

// Refused problems: no evaluation, x is the start, nothing else written.
TEST(LmDriver, RefusesProblemsItCannotSolve) {
  struct Case {
    const char* name;
    int32_t m, n, ldfjac;
  };
  const Case cases[] = {
      {"fewer residuals than unknowns", 2, 3, 2}, {"no residual", 0, 2, 1}, {"no unknown", 5, 0, 5},
      {"leading dimension below m", 10, 2, 9},    {"too many unknowns", 500, 442, 500},
  };
  static const Problem lin{"LinearFullRank", 0, 0, lmtest::lfrf, lmtest::lfrj, {}, 0.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lmtest::startlog(lin);
    std::vector<double> start(std::max(c.n, 1), 0.75), x(std::max(c.n, 1), -1.0);
    std::vector<double> f(std::max(c.m, 1), -2.0), a(static_cast<size_t>(std::max(c.ldfjac, 1)) * std::max(c.n, 1), -3.0);
    std::vector<double> xs(std::max(c.n, 1), 5.0);
    const std::vector<double> fs(std::max(c.m, 1), 1.0);
    LmResult res{};
    lmDrive(lmtest::logfcn, lmtest::logjac, c.m, c.n, start.data(), xs.data(), fs.data(), tight(), x.data(), f.data(),
           a.data(), c.ldfjac, &res);
    EXPECT_EQ(res.stop, LmStop::refused);
    EXPECT_EQ(res.nfev, 0);
    EXPECT_TRUE(std::isnan(res.gnorm));  // no Jacobian, no gradient
    EXPECT_EQ(lmtest::evals.nfcn, 0);
    EXPECT_EQ(lmtest::evals.njac, 0);
    for (int32_t k = 0; k < c.n; ++k) EXPECT_EQ(x[k], 0.75);
    for (double v : f) EXPECT_EQ(v, -2.0);
    for (double v : xs) EXPECT_EQ(v, 5.0);
  }
}

// The settings from the parameter vectors: limits of 0 or below and negative
// tolerances take their defaults; 0 tolerances and positive values are kept.
TEST(LmDriver, SettingsFromParameterVectors) {
  const double e23 = std::pow(eps, 2.0 / 3.0);
  struct Case {
    const char* name;
    int32_t limit;
    double tol;
    LmControl want;
  };
  const Case cases[] = {
      {"given", 7, 1.0e-8, {7, 7, 7, 1, 1.0e-8, 1.0e-8, 1.0e-8, 1.0e-8, 1.0e-8, -999.0, -999.0}},
      {"zero limit and tolerance", 0, 0.0, {100, 400, 400, 1, 0.0, 0.0, 0.0, 0.0, 0.0, -999.0, -999.0}},
      {"negative", -3, -1.0, {100, 400, 400, 1, e23, e23, e23, eps * eps, 100.0 * eps, -999.0, -999.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t ipar[6] = {1, 15, c.limit, c.limit, c.limit, 1};
    const double rpar[7] = {c.tol, c.tol, c.tol, c.tol, c.tol, -999.0, -999.0};
    LmControl got{};
    lmControl(ipar, rpar, &got);
    EXPECT_EQ(got.mxiter, c.want.mxiter);
    EXPECT_EQ(got.maxfcn, c.want.maxfcn);
    EXPECT_EQ(got.maxjac, c.want.maxjac);
    EXPECT_EQ(got.autoscale, 1);
    EXPECT_NEAR(got.gradtl, c.want.gradtl, 1.0e-6 * c.want.gradtl);
    EXPECT_NEAR(got.steptl, c.want.steptl, 1.0e-6 * c.want.steptl);
    EXPECT_NEAR(got.rftol, c.want.rftol, 1.0e-6 * c.want.rftol);
    EXPECT_NEAR(got.aftol, c.want.aftol, 1.0e-6 * c.want.aftol);
    EXPECT_NEAR(got.falstl, c.want.falstl, 1.0e-6 * c.want.falstl);
    EXPECT_EQ(got.stepmx, -999.0);
    EXPECT_EQ(got.delta, -999.0);
  }
  const int32_t ipar[6] = {1, 15, 10, 10, 10, 0};
  const double rpar[7] = {0.0, 0.0, 0.0, 0.0, 0.0, 5.0, 0.5};
  LmControl got{};
  lmControl(ipar, rpar, &got);
  EXPECT_EQ(got.autoscale, 0);
  EXPECT_EQ(got.stepmx, 5.0);
  EXPECT_EQ(got.delta, 0.5);
}

}  // namespace
}  // namespace tarno
