// Tests of the HAC standard errors: the worked four-term example, degenerate
// terms, bandwidths at most one, sign symmetry, the pool, the kernel weights, Gamma(j).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/capacity.h"
#include "lyapunov/hac_errors.h"
#include "pool/parallel_rows.h"

namespace tarno {
namespace {

// Terms of nlag exponents in maxobs-row columns, as the estimator stores them.
struct Terms {
  std::vector<double> lterm = std::vector<double>(maxobs * maxlag, 0.0);
  double lambda[maxlag] = {};
  double senw[maxlag] = {}, sepz[maxlag] = {}, seqs[maxlag] = {};

  void setColumn(int32_t i, const std::vector<double>& v, double mean) {
    for (size_t t = 0; t < v.size(); ++t) lterm[t + i * maxobs] = v[t];
    lambda[i] = mean;
  }
  void run(int32_t nlag, int32_t T) { HACSE(nlag, T, lambda, lterm.data(), senw, sepz, seqs); }
};

// Terms 1, 2, 3, 4 with mean 2.5: centred -1.5, -0.5, 0.5, 1.5, rho = 1.25 / 2.75,
// gamma0 = 5; the worked values of the bandwidths and the three errors.
TEST(Hacse, WorkedFourTermExample) {
  const double l[4] = {-1.5, -0.5, 0.5, 1.5};
  const double rho = hacRho(l, 4);
  EXPECT_DOUBLE_EQ(rho, 5.0 / 11.0);
  double snw, spz, sqs;
  hacBandwidth(rho, 4, snw, spz, sqs);
  EXPECT_NEAR(snw, 1.9897, 5e-5);
  EXPECT_NEAR(spz, 5.4898, 5e-5);
  EXPECT_NEAR(sqs, 2.7272, 5e-5);

  Terms k;
  k.setColumn(0, {1.0, 2.0, 3.0, 4.0}, 2.5);
  k.run(1, 4);
  EXPECT_NEAR(k.senw[0], 0.62468, 5e-6);
  EXPECT_NEAR(k.sepz[0], 0.54612, 5e-6);
  EXPECT_NEAR(k.seqs[0], 0.58851, 5e-6);
  for (int32_t t = 0; t < 4; ++t) EXPECT_EQ(k.lterm[t], l[t]) << "centred term " << t;
}

// Equal terms (every observation at the floor) give 0/0 for rho and a variance
// that is zero or not a number: all three errors are 0.0. A single observation
// leaves every lag sum empty: 0.0 as well.
TEST(Hacse, DegenerateTermsGiveZero) {
  struct Case {
    const char* name;
    std::vector<double> terms;
    double mean;
  };
  const Case cases[] = {
      {"allAtFloor", std::vector<double>(50, -20.0), -20.0},
      {"allEqual", std::vector<double>(7, 0.375), 0.375},
      {"oneObservation", {1.25}, 1.25},
  };
  for (const Case& c : cases) {
    Terms k;
    k.senw[0] = k.sepz[0] = k.seqs[0] = -1.0;
    k.setColumn(0, c.terms, c.mean);
    k.run(1, static_cast<int32_t>(c.terms.size()));
    EXPECT_EQ(k.senw[0], 0.0) << c.name;
    EXPECT_EQ(k.sepz[0], 0.0) << c.name;
    EXPECT_EQ(k.seqs[0], 0.0) << c.name;
  }
}

// Terms -4, -5, 5, -4, 4, 5, 4, 3 (mean 1): rho = 1/136, so both truncated
// bandwidths are below one and no lag enters: the error is sqrt(gamma0) / T with
// gamma0 = 140.
TEST(Hacse, TruncatedKernelWithBandwidthAtMostOneUsesNoLag) {
  Terms k;
  k.setColumn(0, {-4.0, -5.0, 5.0, -4.0, 4.0, 5.0, 4.0, 3.0}, 1.0);
  const double rho = hacRho(std::vector<double>{-5.0, -6.0, 4.0, -5.0, 3.0, 4.0, 3.0, 2.0}.data(), 8);
  EXPECT_DOUBLE_EQ(rho, 1.0 / 136.0);
  double snw, spz, sqs;
  hacBandwidth(rho, 8, snw, spz, sqs);
  ASSERT_LE(snw, 1.0);
  ASSERT_LE(spz, 1.0);
  k.run(1, 8);
  EXPECT_DOUBLE_EQ(k.senw[0], std::sqrt(140.0) / 8.0);
  EXPECT_DOUBLE_EQ(k.sepz[0], std::sqrt(140.0) / 8.0);
  // The quadratic spectral kernel still uses lags with non-zero weights.
  EXPECT_NE(k.seqs[0], std::sqrt(140.0) / 8.0);
  EXPECT_GT(k.seqs[0], 0.0);
}

// Pseudo-random autocorrelated terms: x(t) = 0.6 x(t-1) + e(t).
std::vector<double> arSeries(int32_t n, uint32_t seed) {
  std::vector<double> v(n);
  double x = 0.0;
  for (double& y : v) {
    seed = seed * 1664525u + 1013904223u;
    x = 0.6 * x + ((seed >> 8) / double(1u << 24) - 0.5);
    y = x;
  }
  return v;
}

double mean(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s / v.size();
}

// Two columns that differ only in sign get identical errors; each column is
// centred with its own mean.
TEST(Hacse, SignSymmetricColumns) {
  const std::vector<double> a = arSeries(300, 99u);
  std::vector<double> b(a.size());
  for (size_t t = 0; t < a.size(); ++t) b[t] = -a[t];
  Terms k;
  k.setColumn(0, a, mean(a));
  k.setColumn(1, b, -mean(a));
  k.run(2, 300);
  EXPECT_GT(k.senw[0], 0.0);
  EXPECT_GT(k.sepz[0], 0.0);
  EXPECT_GT(k.seqs[0], 0.0);
  EXPECT_EQ(k.senw[1], k.senw[0]);
  EXPECT_EQ(k.sepz[1], k.sepz[0]);
  EXPECT_EQ(k.seqs[1], k.seqs[0]);
  for (int32_t t = 0; t < 300; ++t) EXPECT_EQ(k.lterm[t + maxobs], -k.lterm[t]);
}

// Twenty exponents of different series, each a task of the pool: at four
// threads every error and every centred term has the bits of a one-thread run.
TEST(Hacse, PoolTasksEqualOneThread) {
  const int32_t T = 400;
  Terms k[2];
  for (Terms& c : k) {
    for (int32_t i = 0; i < maxlag; ++i) {
      const std::vector<double> a = arSeries(T, 1000u + i);
      c.setColumn(i, a, mean(a));
    }
  }
  setThreads(1);
  k[0].run(maxlag, T);
  setThreads(4);
  k[1].run(maxlag, T);
  setThreads(0);
  for (int32_t i = 0; i < maxlag; ++i) {
    EXPECT_GT(k[0].seqs[i], 0.0) << "exponent " << i;
    EXPECT_EQ(k[1].senw[i], k[0].senw[i]) << "exponent " << i;
    EXPECT_EQ(k[1].sepz[i], k[0].sepz[i]) << "exponent " << i;
    EXPECT_EQ(k[1].seqs[i], k[0].seqs[i]) << "exponent " << i;
  }
  EXPECT_EQ(k[1].lterm, k[0].lterm);
}

// Each error against a direct evaluation of [gamma0 + 2 sum w(j/S) Gamma(j)] / T^2
// written in the test, with plain sequential sums.
TEST(Hacse, AgreesWithDirectEvaluation) {
  const int32_t T = 257;
  std::vector<double> x = arSeries(T, 4242u);
  const double m = mean(x);
  Terms k;
  k.setColumn(0, x, m);
  k.run(1, T);

  std::vector<double> l(T);
  for (int32_t t = 0; t < T; ++t) l[t] = x[t] - m;
  double snw, spz, sqs;
  hacBandwidth(hacRho(l.data(), T), T, snw, spz, sqs);
  double gamma[T];
  for (int32_t j = 0; j < T; ++j) {
    gamma[j] = 0.0;
    for (int32_t t = j; t < T; ++t) gamma[j] += l[t] * l[t - j];
  }
  const double pi = 3.14159265358979323846;
  auto direct = [&](double s, int kernel) {
    double v = gamma[0];
    for (int32_t j = 1; j < T; ++j) {
      const double xj = j / s;
      double w;
      if (kernel == 0) {
        if (xj >= 1.0) break;
        w = 1.0 - xj;
      } else if (kernel == 1) {
        if (xj >= 1.0) break;
        w = xj <= 0.5 ? 1.0 - 6.0 * xj * xj + 6.0 * xj * xj * xj : 2.0 * std::pow(1.0 - xj, 3);
      } else {
        const double z = 6.0 * pi * xj / 5.0;
        w = 25.0 / (12.0 * pi * pi * xj * xj) * (std::sin(z) / z - std::cos(z));
      }
      v += 2.0 * w * gamma[j];
    }
    return std::sqrt(v / (double(T) * T));
  };
  EXPECT_NEAR(k.senw[0], direct(snw, 0), 1e-12);
  EXPECT_NEAR(k.sepz[0], direct(spz, 1), 1e-12);
  // Exact pi against its single-precision stand-ins: agreement to about 1e-6 relative.
  EXPECT_NEAR(k.seqs[0], direct(sqs, 2), 1e-5 * k.seqs[0]);
}

TEST(HacKernels, Weights) {
  EXPECT_EQ(parzenWeight(0.5), 0.25);
  EXPECT_EQ(bartlettWeight(0.25), 0.75);
  EXPECT_DOUBLE_EQ(parzenWeight(0.25), 1.0 - 6.0 / 16.0 + 6.0 / 64.0);
  EXPECT_DOUBLE_EQ(parzenWeight(0.75), 2.0 / 64.0);
  // Both Parzen branches meet at 0.5.
  EXPECT_NEAR(parzenWeight(std::nextafter(0.5, 1.0)), 0.25, 1e-15);
  // Quadratic spectral: 1 at the origin; at x = 1, with 6 pi x / 5 = z,
  // 25 / (12 pi^2) (sin z / z - cos z) = 0.137868... (to the stand-ins' precision).
  EXPECT_NEAR(qsWeight(1e-3), 1.0, 1e-5);
  const double pi = 3.14159265358979323846, z = 1.2 * pi;
  EXPECT_NEAR(qsWeight(1.0), 25.0 / (12.0 * pi * pi) * (std::sin(z) / z - std::cos(z)), 1e-5);
}

// Gamma(j) by eight interleaved partial sums against a plain sequential sum,
// for pair counts covering every remainder modulo eight; blocks of lags
// against single lags bit for bit.
TEST(HacKernels, LagSumMatchesSequentialSum) {
  const std::vector<double> l = arSeries(40, 7u);
  for (int32_t T = 2; T <= 40; ++T) {
    for (int32_t j = 1; j < T; ++j) {
      double s = 0.0, a = 0.0;
      for (int32_t t = j; t < T; ++t) {
        s += l[t] * l[t - j];
        a += std::fabs(l[t] * l[t - j]);
      }
      EXPECT_NEAR(hacGamma(l.data(), T, j), s, 1e-15 * a + 1e-300) << "T " << T << " j " << j;
    }
    // A block of lags at a time: the bits of one lag at a time.
    for (int32_t j = 1; j + gammablock - 1 < T; ++j) {
      double g[gammablock];
      hacGammas(l.data(), T, j, g);
      for (int32_t b = 0; b < gammablock; ++b) EXPECT_EQ(g[b], hacGamma(l.data(), T, j + b)) << "T " << T << " j " << j + b;
    }
  }
  // Exact integer products: equal whatever the order.
  const double v[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(hacGamma(v, 11, 1), 1 * 2 + 2 * 3 + 3 * 4 + 4 * 5 + 5 * 6 + 6 * 7 + 7 * 8 + 8 * 9 + 9 * 10 + 10 * 11);
  EXPECT_EQ(hacGamma(v, 11, 10), 11.0);
}

}  // namespace
}  // namespace tarno
