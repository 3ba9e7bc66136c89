// Tests of the Jacobian factorisation, the damped trial solves and the LM
// parameter, checked against products of the Jacobian formed directly.
#include "numlib/lm_qr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "core/isa_level.h"
#include "numlib/lm_step.h"
#include "numlib/qr_library.h"
#include "pool/parallel_rows.h"

namespace tarno {
namespace {

// A random m x n Jacobian (normal entries, column k scaled by 10^(k mod 5) to
// make the pivoting matter), residuals and row weights; columns listed in
// zero are set to 0, and column dup[1] is set equal to column dup[0].
struct Case {
  const char* name;
  int32_t m, n;
  std::vector<int32_t> zero;
  std::vector<int32_t> dup;
};

struct Data {
  int32_t m, n;
  std::vector<double> j, f, w;
};

Data make(const Case& c, uint32_t seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> nd;
  std::uniform_real_distribution<double> ud(0.5, 2.0);
  Data d{c.m, c.n, std::vector<double>(static_cast<size_t>(c.m) * c.n), std::vector<double>(c.m), std::vector<double>(c.m)};
  for (int32_t k = 0; k < c.n; ++k)
    for (int32_t i = 0; i < c.m; ++i) d.j[static_cast<size_t>(k) * c.m + i] = nd(gen) * std::pow(10.0, k % 5);
  for (int32_t k : c.zero)
    for (int32_t i = 0; i < c.m; ++i) d.j[static_cast<size_t>(k) * c.m + i] = 0.0;
  if (c.dup.size() == 2)
    for (int32_t i = 0; i < c.m; ++i) d.j[static_cast<size_t>(c.dup[1]) * c.m + i] = d.j[static_cast<size_t>(c.dup[0]) * c.m + i];
  for (int32_t i = 0; i < c.m; ++i) {
    d.f[i] = nd(gen);
    d.w[i] = ud(gen);
  }
  return d;
}

struct Factor {
  std::vector<double> r, qtf, acnorm;
  std::vector<int32_t> ipvt;
};

Factor factor(const Data& d) {
  Factor fa{std::vector<double>(static_cast<size_t>(d.n) * d.n), std::vector<double>(d.n), std::vector<double>(d.n),
            std::vector<int32_t>(d.n)};
  std::vector<double> wf(d.m);
  for (int32_t i = 0; i < d.m; ++i) wf[i] = d.w[i] * d.f[i];
  lmQrFactor(d.m, d.n, d.j.data(), d.m, d.w.data(), wf.data(), fa.r.data(), d.n, fa.ipvt.data(), fa.qtf.data(),
        fa.acnorm.data());
  return fa;
}

// Scale factors as the driver starts them: the column norms, 1 for a zero column.
std::vector<double> scaleFactors(const Factor& fa) {
  std::vector<double> diag(fa.acnorm.size());
  for (size_t k = 0; k < diag.size(); ++k) diag[k] = fa.acnorm[k] > 0.0 ? fa.acnorm[k] : 1.0;
  return diag;
}

// Weighted Jacobian entry (i, k).
double js(const Data& d, int32_t i, int32_t k) { return d.w[i] * d.j[static_cast<size_t>(k) * d.m + i]; }

const std::vector<Case> cases = {
    {"square", 4, 4, {}, {}},
    {"one row more", 6, 5, {}, {}},
    {"one block", 300, 10, {}, {}},
    {"many blocks", 5000, 60, {}, {}},
    {"three blocks", 1250, 200, {}, {}},
    {"zero columns", 1500, 21, {0, 7}, {}},
    {"equal columns", 1500, 21, {}, {2, 9}},
};

// J_s P = Q R: R^T R equals (J_s P)^T (J_s P), R^T qtf equals (J_s P)^T f_s,
// the column norms are those of J_s, the pivots a permutation with
// non-increasing diagonal, and zero columns go last with zero pivots.
TEST(LmQr, FactorsTheWeightedJacobian) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Data d = make(c, 7);
    const Factor fa = factor(d);
    const int32_t n = d.n;
    std::vector<int32_t> sorted = fa.ipvt;
    std::sort(sorted.begin(), sorted.end());
    for (int32_t k = 0; k < n; ++k) ASSERT_EQ(sorted[k], k);
    auto r = [&](int32_t i, int32_t j) { return fa.r[static_cast<size_t>(j) * n + i]; };
    double big = 0.0;
    for (int32_t k = 0; k < n; ++k) {
      long double cs = 0.0L;
      for (int32_t i = 0; i < d.m; ++i) cs += static_cast<long double>(js(d, i, k)) * js(d, i, k);
      EXPECT_NEAR(fa.acnorm[k], std::sqrt(static_cast<double>(cs)), 1.0e-13 * std::sqrt(static_cast<double>(cs)));
      big = std::max(big, fa.acnorm[k]);
    }
    for (int32_t k = 1; k < n; ++k) EXPECT_LE(std::fabs(r(k, k)), std::fabs(r(k - 1, k - 1)) * (1.0 + 1.0e-10) + 1.0e-300);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = j + 1; i < n; ++i) EXPECT_EQ(r(i, j), 0.0);
    double fnorm = 0.0;
    for (int32_t i = 0; i < d.m; ++i) fnorm += (d.w[i] * d.f[i]) * (d.w[i] * d.f[i]);
    fnorm = std::sqrt(fnorm);
    for (int32_t a = 0; a < n; ++a) {
      for (int32_t b = a; b < n; ++b) {
        long double direct = 0.0L, fromr = 0.0L;
        for (int32_t i = 0; i < d.m; ++i) direct += static_cast<long double>(js(d, i, fa.ipvt[a])) * js(d, i, fa.ipvt[b]);
        for (int32_t i = 0; i <= a; ++i) fromr += static_cast<long double>(r(i, a)) * r(i, b);
        EXPECT_NEAR(static_cast<double>(fromr), static_cast<double>(direct), 1.0e-12 * big * big);
      }
      long double direct = 0.0L, fromr = 0.0L;
      for (int32_t i = 0; i < d.m; ++i) direct += static_cast<long double>(js(d, i, fa.ipvt[a])) * (d.w[i] * d.f[i]);
      for (int32_t i = 0; i <= a; ++i) fromr += static_cast<long double>(r(i, a)) * fa.qtf[i];
      EXPECT_NEAR(static_cast<double>(fromr), static_cast<double>(direct), 1.0e-12 * big * fnorm);
    }
    for (size_t z = 0; z < c.zero.size(); ++z) {
      const int32_t pos = n - static_cast<int32_t>(c.zero.size()) + static_cast<int32_t>(z);
      EXPECT_EQ(r(pos, pos), 0.0);
      EXPECT_TRUE(std::find(c.zero.begin(), c.zero.end(), fa.ipvt[pos]) != c.zero.end());
    }
    if (!c.dup.empty()) {
      EXPECT_LT(std::fabs(r(n - 1, n - 1)), 1.0e-10 * big);
    }
  }
}

// The factorisation and a trial step are the same bit for bit with 1, 2, 5 and
// 15 threads: row blocks, teams of up to four for the leaves, combines and trial
// reductions, and (from 256 columns, with four threads or more) the pivoted
// QR's team of five or eight. The machine's load is not watched, so the teams
// form even while other tests keep the processors busy.
TEST(LmQr, SameBitsForEveryThreadCount) {
  setLoadWatch(false);
  const Case big{"capacity-like", 7000, 111, {5}, {}};
  const Case pivotTeam{"pivoted QR by a team", 1600, 400, {7}, {}};
  struct Result {
    Factor fa;
    std::vector<double> x, s;
  };
  auto run = [](const Data& d) {
    Result res{factor(d), std::vector<double>(d.n), std::vector<double>(static_cast<size_t>(d.n) * (d.n + 1))};
    const std::vector<double> diag = scaleFactors(res.fa);
    lmSolve(d.n, res.fa.r.data(), d.n, res.fa.ipvt.data(), diag.data(), res.fa.qtf.data(), 1.0e-3, res.x.data(),
            res.s.data(), d.n);
    return res;
  };
  auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
  };
  for (const Case& c : {cases[3], cases[4], big, pivotTeam}) {
    SCOPED_TRACE(c.name);
    const Data d = make(c, 11);
    setThreads(1);
    const Result one = run(d);
    for (int32_t k : {2, 5, 15}) {
      SCOPED_TRACE(k);
      setThreads(k);
      const Result more = run(d);
      EXPECT_TRUE(same(one.fa.r, more.fa.r));
      EXPECT_TRUE(same(one.fa.qtf, more.fa.qtf));
      EXPECT_TRUE(same(one.fa.acnorm, more.fa.acnorm));
      EXPECT_EQ(one.fa.ipvt, more.fa.ipvt);
      EXPECT_TRUE(same(one.x, more.x));
      EXPECT_TRUE(same(one.s, more.s));
    }
  }
  setThreads(0);
  setLoadWatch(true);
}

// Threads of this process, from the kernel's list of its tasks.
int32_t processthreads() {
  int32_t k = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) k += e.is_directory() ? 1 : 0;
  return k;
}

// On one thread a factorisation leaves no thread but the caller's: the
// kernels start no pool of their own that could sit idle.
TEST(LmQr, OneThreadStartsNoOtherThread) {
  setThreads(1);
  const Case big{"capacity-like", 7000, 111, {}, {}};
  const Factor fa = factor(make(big, 5));
  EXPECT_NE(fa.r[0], 0.0);
  EXPECT_EQ(processthreads(), 1);
  setThreads(0);
}

// A trial solve gives x with (J_s^T J_s + par D^2) x = J_s^T f_s, and the
// triangle S with S^T S = R^T R + par D_P^2.
TEST(LmQr, TrialSolveSolvesTheDampedNormalEquations) {
  for (const Case& c : {cases[1], cases[3], cases[5], cases[6]}) {
    SCOPED_TRACE(c.name);
    const Data d = make(c, 3);
    const Factor fa = factor(d);
    const int32_t n = d.n;
    const std::vector<double> diag = scaleFactors(fa);
    std::vector<double> x(n), s(static_cast<size_t>(n) * (n + 1));
    for (double par : {1.0e-6, 1.0e-2, 1.0, 1.0e3}) {
      SCOPED_TRACE(par);
      lmSolve(n, fa.r.data(), n, fa.ipvt.data(), diag.data(), fa.qtf.data(), par, x.data(), s.data(), n);
      std::vector<double> u(d.m);
      for (int32_t i = 0; i < d.m; ++i) {
        long double v = 0.0L;
        for (int32_t k = 0; k < n; ++k) v += static_cast<long double>(js(d, i, k)) * x[k];
        u[i] = static_cast<double>(v);
      }
      double scale = 0.0;
      for (int32_t k = 0; k < n; ++k) {
        long double lhs = par * diag[k] * diag[k] * x[k], rhs = 0.0L;
        for (int32_t i = 0; i < d.m; ++i) {
          lhs += static_cast<long double>(js(d, i, k)) * u[i];
          rhs += static_cast<long double>(js(d, i, k)) * (d.w[i] * d.f[i]);
        }
        scale = std::max(scale, std::fabs(static_cast<double>(rhs)) + fa.acnorm[k] * fa.acnorm[k] * std::fabs(x[k]));
        EXPECT_NEAR(static_cast<double>(lhs), static_cast<double>(rhs), 1.0e-9 * scale + 1.0e-12);
      }
      for (int32_t a = 0; a < n; ++a) {
        for (int32_t b = a; b < n; ++b) {
          long double rr = a == b ? par * diag[fa.ipvt[a]] * diag[fa.ipvt[a]] : 0.0L, ss = 0.0L;
          for (int32_t i = 0; i <= a; ++i) {
            rr += static_cast<long double>(fa.r[static_cast<size_t>(a) * n + i]) * fa.r[static_cast<size_t>(b) * n + i];
            ss += static_cast<long double>(s[static_cast<size_t>(a) * n + i]) * s[static_cast<size_t>(b) * n + i];
          }
          EXPECT_NEAR(static_cast<double>(ss), static_cast<double>(rr), 1.0e-11 * (fa.acnorm[fa.ipvt[0]] * fa.acnorm[fa.ipvt[0]] + par * 1.0e8));
        }
      }
    }
  }
}

// The copy of the kernels' library that is loaded is the one built for the
// level the program runs at.
TEST(LmQrKernels, CopyOfTheRunsLevelIsLoaded) {
  const char* level = nullptr;
  eigenQrKernels(&level);
#if defined(__x86_64__)
  const IsaLevel at = isaLevel();
  EXPECT_STREQ(level, at == IsaLevel::v4 ? "x86-64-v4" : at == IsaLevel::v3 ? "x86-64-v3" : "x86-64");
#else
  EXPECT_STREQ(level, "generic");
#endif
}

// Back substitution stops at the first zero pivot.
TEST(LmQr, BackSubstitutionStopsAtZeroPivot) {
  // Column by column: [[2, 1, 4], [0, 0, 5], [0, 0, 3]].
  const double t[9] = {2.0, 0.0, 0.0, 1.0, 0.0, 0.0, 4.0, 5.0, 3.0};
  const double b[3] = {6.0, 7.0, 8.0};
  double z[3];
  triSolve(3, t, 3, b, z);
  EXPECT_EQ(z[0], 3.0);
  EXPECT_EQ(z[1], 0.0);
  EXPECT_EQ(z[2], 0.0);
  const double full[4] = {2.0, 0.0, 1.0, 4.0};  // [[2, 1], [0, 4]]
  const double c[2] = {4.0, 8.0};
  triSolve(2, full, 2, c, z);
  EXPECT_EQ(z[1], 2.0);
  EXPECT_EQ(z[0], 1.0);
}

// The LM parameter puts the scaled step on the trust-region boundary to
// within 10 percent, or is 0 with the Gauss-Newton step inside it.
TEST(LmQr, ParameterMeetsTheTrustRegionCondition) {
  for (const Case& c : {cases[1], cases[3], cases[5], cases[6]}) {
    SCOPED_TRACE(c.name);
    const Data d = make(c, 5);
    const Factor fa = factor(d);
    const int32_t n = d.n;
    const std::vector<double> diag = scaleFactors(fa);
    std::vector<double> x(n), wx(n);
    for (double delta : {1.0e-4, 1.0e-1, 1.0, 1.0e2, 1.0e8}) {
      SCOPED_TRACE(delta);
      double par = 0.0;
      lmPar(n, fa.r.data(), n, fa.ipvt.data(), diag.data(), fa.qtf.data(), delta, &par, x.data());
      for (int32_t k = 0; k < n; ++k) wx[k] = diag[k] * x[k];
      const double dx = lmNorm(n, wx.data());
      if (par == 0.0) {
        EXPECT_LE(dx, 1.1 * delta);
      } else {
        EXPECT_NEAR(dx, delta, 0.1 * delta);
      }
    }
  }
}

// The norm survives squares that overflow or underflow.
TEST(LmQr, NormIsSafeFromOverflowAndUnderflow) {
  const double big[2] = {3.0e200, 4.0e200};
  const double tiny[2] = {3.0e-200, 4.0e-200};
  const double plain[3] = {2.0, 3.0, 6.0};
  const double zero[2] = {0.0, 0.0};
  EXPECT_DOUBLE_EQ(lmNorm(2, big), 5.0e200);
  EXPECT_DOUBLE_EQ(lmNorm(2, tiny), 5.0e-200);
  EXPECT_EQ(lmNorm(3, plain), 7.0);
  EXPECT_EQ(lmNorm(2, zero), 0.0);
}

}  // namespace
}  // namespace tarno
