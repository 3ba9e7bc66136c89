// Tests of the QR estimate of the exponents: the one-lag mean of ln|f'|, the
// floors, a linear map, the running product in observation order, untouched storage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/capacity.h"
#include "lyapunov/exponent_estimate.h"

namespace tarno {
namespace {

constexpr double sentinel = 7777.0;

// Derivatives in a maxobs-row array, as the post-fit pass hands them over, and
// the estimator's outputs; rows beyond ntobs hold garbage that must not be read.
struct Estimate {
  std::vector<double> deriv = std::vector<double>(maxobs * maxlag, 1e6);
  std::vector<double> lterm = std::vector<double>(maxobs * maxlag, sentinel);
  double lambda[maxlag];

  Estimate() {
    for (double& x : lambda) x = sentinel;
  }
  double& d(int32_t t, int32_t m) { return deriv[t + m * maxobs]; }
  double term(int32_t t, int32_t i) const { return lterm[t + i * maxobs]; }
  void run(int32_t nlag, int32_t ntobs) { estimateExponents(nlag, ntobs, deriv.data(), maxobs, lambda, lterm.data()); }
};

// One lag: term t is ln|f'(t)|, or -20 when |f'(t)| is at most 1e-20.
TEST(Lyaest, OneLagIsMeanLogAbsDerivative) {
  const double f[] = {0.5, -2.0, 1e-20, 0.0, -3.0, std::nextafter(1e-20, 1.0), -1e-20};
  const double expected[] = {std::log(0.5), std::log(2.0), -20.0, -20.0, std::log(3.0),
                             std::log(std::nextafter(1e-20, 1.0)), -20.0};
  Estimate e;
  for (int32_t t = 0; t < 7; ++t) e.d(t, 0) = f[t];
  e.run(1, 7);
  double sum = 0.0;
  for (int32_t t = 0; t < 7; ++t) {
    EXPECT_EQ(e.term(t, 0), expected[t]) << "term " << t;
    sum += expected[t];
  }
  EXPECT_DOUBLE_EQ(e.lambda[0], sum / 7.0);
  for (int32_t i = 1; i < maxlag; ++i) EXPECT_EQ(e.lambda[i], sentinel) << "lambda[" << i << "]";
  EXPECT_EQ(e.term(7, 0), sentinel) << "term beyond ntobs";
}

// One observation of two lags. With f'_1 = 0 the product is [[0, b], [1, 0]]:
// |R(1,1)| = 1 and |R(2,2)| = |b| exactly, so b = 1e-10 sits on the tolerance and
// takes the floor. With (0.75, 2): |R(1,1)| = 1.25, |R(2,2)| = |det| / 1.25 = 1.6.
TEST(Lyaest, SingleObservationDiagonalAndFloor) {
  struct Case {
    double f1, f2;
    double term1, term2;
  };
  const Case cases[] = {
      {0.0, 1e-10, 0.0, -20.0},
      {0.0, -1e-10, 0.0, -20.0},
      {0.0, 3e-10, 0.0, std::log(3e-10)},
      {0.0, 0.0, 0.0, -20.0},
      {0.75, 2.0, std::log(1.25), std::log(1.6)},
  };
  for (const Case& c : cases) {
    Estimate e;
    e.d(0, 0) = c.f1;
    e.d(0, 1) = c.f2;
    e.run(2, 1);
    EXPECT_NEAR(e.term(0, 0), c.term1, 1e-15) << c.f1 << ", " << c.f2;
    EXPECT_NEAR(e.term(0, 1), c.term2, 1e-15) << c.f1 << ", " << c.f2;
    EXPECT_EQ(e.lambda[0], e.term(0, 0));
    EXPECT_EQ(e.lambda[1], e.term(0, 1));
    EXPECT_EQ(e.lambda[2], sentinel);
  }
}

// A linear map with constant derivatives (0.5, 0.3): the exponents approach the
// log-moduli of the eigenvalues (0.5 +- sqrt(0.25 + 1.2)) / 2 of [[0.5, 0.3], [1, 0]].
// Exactly for the sample: the first exponent is the mean growth of the first
// column of the product J^T (power iteration from e1), and the two add up to
// ln|det J| = ln 0.3 at every observation.
TEST(Lyaest, ConstantDerivativesGiveEigenvalueModuli) {
  const int32_t T = 2000;
  Estimate e;
  for (int32_t t = 0; t < T; ++t) {
    e.d(t, 0) = 0.5;
    e.d(t, 1) = 0.3;
  }
  e.run(2, T);

  const double root = std::sqrt(0.25 + 1.2);
  EXPECT_NEAR(e.lambda[0], std::log((0.5 + root) / 2.0), 2e-3);
  EXPECT_NEAR(e.lambda[1], std::log((root - 0.5) / 2.0), 2e-3);
  EXPECT_NEAR(e.lambda[0], -0.160, 5e-4);
  EXPECT_NEAR(e.lambda[1], -1.044, 5e-4);

  double v0 = 1.0, v1 = 0.0, growth = 0.0;
  for (int32_t t = 0; t < T; ++t) {
    const double w0 = 0.5 * v0 + 0.3 * v1, w1 = v0;
    const double norm = std::hypot(w0, w1);
    growth += std::log(norm);
    v0 = w0 / norm;
    v1 = w1 / norm;
    EXPECT_NEAR(e.term(t, 0) + e.term(t, 1), std::log(0.3), 1e-13) << "observation " << t;
  }
  EXPECT_NEAR(e.lambda[0], growth / T, 1e-12);
  EXPECT_NEAR(e.lambda[0] + e.lambda[1], std::log(0.3), 1e-12);
}

// Pseudo-random derivatives in [-1.5, 1.5).
void fillRandom(Estimate& e, int32_t nlag, int32_t T, uint32_t seed) {
  for (int32_t m = 0; m < nlag; ++m) {
    for (int32_t t = 0; t < T; ++t) {
      seed = seed * 1664525u + 1013904223u;
      e.d(t, m) = ((seed >> 8) / double(1u << 24) - 0.5) * 3.0;
    }
  }
}

// Varying Jacobians: term t of the first exponent is the growth of the
// normalised vector v <- J(t) v started at e1, applied in observation order;
// the terms of each observation add up to ln|det J(t)| = ln|f'_nlag(t)|.
TEST(Lyaest, RunningProductInObservationOrder) {
  for (int32_t nlag : {3, 7, 20}) {
    const int32_t T = 400;
    Estimate e;
    fillRandom(e, nlag, T, 2024u + nlag);
    e.run(nlag, T);

    std::vector<double> v(nlag, 0.0), w(nlag);
    v[0] = 1.0;
    double growth = 0.0;
    for (int32_t t = 0; t < T; ++t) {
      w[0] = 0.0;
      for (int32_t m = 0; m < nlag; ++m) w[0] += e.d(t, m) * v[m];
      for (int32_t i = 1; i < nlag; ++i) w[i] = v[i - 1];
      double n2 = 0.0;
      for (double x : w) n2 += x * x;
      const double norm = std::sqrt(n2);
      for (int32_t i = 0; i < nlag; ++i) v[i] = w[i] / norm;
      growth += std::log(norm);
      EXPECT_NEAR(e.term(t, 0), std::log(norm), 1e-10) << "nlag " << nlag << " observation " << t;

      double sum = 0.0;
      for (int32_t i = 0; i < nlag; ++i) sum += e.term(t, i);
      EXPECT_NEAR(sum, std::log(std::fabs(e.d(t, nlag - 1))), 1e-10) << "nlag " << nlag << " observation " << t;
    }
    EXPECT_NEAR(e.lambda[0], growth / T, 1e-11) << "nlag " << nlag;
    for (int32_t i = 0; i < nlag; ++i) {
      double mean = 0.0;
      for (int32_t t = 0; t < T; ++t) mean += e.term(t, i);
      EXPECT_NEAR(e.lambda[i], mean / T, 1e-12) << "nlag " << nlag << " exponent " << i;
    }
    for (int32_t i = nlag; i < maxlag; ++i) EXPECT_EQ(e.lambda[i], sentinel) << "nlag " << nlag;
    EXPECT_EQ(e.term(T, 0), sentinel) << "term beyond ntobs";
  }
}

}  // namespace
}  // namespace tarno
