// Tests of the matrix product and the Householder QR routines: factors of
// small matrices, the sign rule of the reflections, zero columns, untouched
// storage, q bit for bit against the plain loops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lyapunov/matrix_kernels.h"

namespace tarno {
namespace {

constexpr double sentinel = 7777.0;

// A column-major ld x ld array filled with the sentinel, with the n x n matrix
// given row by row placed in its leading block.
std::vector<double> place(int32_t n, int32_t ld, const std::vector<double>& rows) {
  std::vector<double> a(ld * ld, sentinel);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) a[i + j * ld] = rows[i * n + j];
  }
  return a;
}

// Every element outside the leading n x n block still holds the sentinel.
void expectOutsideUntouched(const std::vector<double>& a, int32_t n, int32_t ld, const char* what) {
  for (int32_t j = 0; j < ld; ++j) {
    for (int32_t i = 0; i < ld; ++i) {
      if (i < n && j < n) continue;
      EXPECT_EQ(a[i + j * ld], sentinel) << what << " element (" << i << ", " << j << ")";
    }
  }
}

struct QrResult {
  std::vector<double> a, r, q, w, c, d;
};

QrResult factor(int32_t n, int32_t ld, const std::vector<double>& rows) {
  QrResult f;
  f.a = place(n, ld, rows);
  f.r.assign(ld * ld, sentinel);
  f.q.assign(ld * ld, sentinel);
  f.w.assign(ld * ld, sentinel);
  f.c.assign(ld, sentinel);
  f.d.assign(ld, sentinel);
  QRFACT(f.a.data(), n, ld, f.c.data(), f.d.data());
  QRFORM(f.a.data(), n, ld, f.d.data(), f.r.data(), f.q.data(), f.w.data());
  return f;
}

// Pseudo-random entries in [-1, 1) from a fixed linear congruential sequence.
std::vector<double> pseudoRandom(int32_t count, uint32_t seed) {
  std::vector<double> v(count);
  for (double& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = (seed >> 8) / double(1u << 24) * 2.0 - 1.0;
  }
  return v;
}

struct QrCase {
  const char* name;
  int32_t n;
  int32_t ld;
  std::vector<double> rows;  // the matrix, row by row
};

class QrReconstruction : public ::testing::TestWithParam<QrCase> {};

// q orthogonal, r upper triangular, q * r equal to the input, storage outside
// the n x n block untouched.
TEST_P(QrReconstruction, FactorsReproduceInput) {
  const QrCase& k = GetParam();
  const int32_t n = k.n, ld = k.ld;
  const QrResult f = factor(n, ld, k.rows);
  double amax = 0.0;
  for (double x : k.rows) amax = std::fmax(amax, std::fabs(x));
  const double tol = 1e-15 * 8 * n;

  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < i; ++j) EXPECT_EQ(f.r[i + j * ld], 0.0) << "r below the diagonal";
    for (int32_t j = 0; j < n; ++j) {
      double qtq = 0.0, qr = 0.0;
      for (int32_t l = 0; l < n; ++l) {
        qtq += f.q[l + i * ld] * f.q[l + j * ld];
        qr += f.q[i + l * ld] * f.r[l + j * ld];
      }
      EXPECT_NEAR(qtq, i == j ? 1.0 : 0.0, tol) << "q'q at (" << i << ", " << j << ")";
      EXPECT_NEAR(qr, k.rows[i * n + j], tol * amax) << "q r at (" << i << ", " << j << ")";
    }
  }
  expectOutsideUntouched(f.a, n, ld, "a");
  expectOutsideUntouched(f.r, n, ld, "r");
  expectOutsideUntouched(f.q, n, ld, "q");
  for (int32_t i = n; i < ld; ++i) EXPECT_EQ(f.d[i], sentinel);
}

// q against the reflections applied to the identity by the plain loops, every
// term of every sum added in increasing l: the same bits, signs of zeros too.
TEST_P(QrReconstruction, QEqualsPlainReflectionsBitForBit) {
  const QrCase& k = GetParam();
  const int32_t n = k.n, ld = k.ld;
  const QrResult f = factor(n, ld, k.rows);
  std::vector<double> q(n * n), w(n * n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) q[i + j * n] = (i == j) ? 1.0 : 0.0;
  for (int32_t c = n - 2; c >= 0; --c) {
    const double* u = f.a.data() + c * ld;
    double s = 0.0;
    for (int32_t i = c; i < n; ++i) s = s + u[i] * u[i];
    const double h = s / 2.0;
    if (h == 0.0) continue;
    for (int32_t j = c; j < n; ++j) {
      for (int32_t i = c; i < n; ++i) {
        double sum = 0.0;
        for (int32_t l = c; l < n; ++l) sum = sum + q[l + j * n] * u[i] * u[l] / h;
        w[i + j * n] = sum;
      }
    }
    for (int32_t j = c; j < n; ++j)
      for (int32_t i = c; i < n; ++i) q[i + j * n] = q[i + j * n] - w[i + j * n];
  }
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      const double got = f.q[i + j * ld], want = q[i + j * n];
      EXPECT_TRUE(got == want && std::signbit(got) == std::signbit(want))
          << "q(" << i << ", " << j << ") = " << got << ", plain " << want;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, QrReconstruction,
    ::testing::Values(
        QrCase{"general2", 2, 2, {2.0, -1.0, 0.5, 3.0}},
        QrCase{"companion3InLd20", 3, 20, {0.7, -0.2, 1.3, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0}},
        QrCase{"zeroMiddleColumn", 3, 4, {1.0, 0.0, 2.0, 3.0, 0.0, -1.0, -2.0, 0.0, 5.0}},
        QrCase{"zeroFirstColumn", 3, 3, {0.0, 1.0, 2.0, 0.0, 3.0, -1.0, 0.0, 4.0, 1.0}},
        QrCase{"badlyScaled4", 4, 5, {1e-8, 2e8, 3.0, -4.0, 5e-8, 1.0, -1e8, 2.0, 0.0, 7.0, 1.0, 1e-3,
                                      -2e-8, 1.0, 4.0, 1e8}},
        QrCase{"random5", 5, 20, pseudoRandom(25, 11u)},
        QrCase{"signedZeros4", 4, 4, {-0.0, 1.0, 0.0, 2.0, 0.0, -0.0, 3.0, 0.0, 1.0, 0.0, -0.0, -1.0, -0.0, 2.0, 0.0, 0.0}},
        QrCase{"random20", 20, 20, pseudoRandom(400, 12345u)}),
    [](const ::testing::TestParamInfo<QrCase>& info) { return std::string(info.param.name); });

// Factors of small matrices worked by hand: d and c exact, q to rounding.
struct ExactCase {
  const char* name;
  int32_t n;
  std::vector<double> rows;
  std::vector<double> d;       // R's diagonal
  std::vector<double> c;       // divisors of the reflections 0..n-2
  std::vector<double> qrows;   // q, row by row
};

class QrExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(QrExact, DiagonalDivisorsAndQ) {
  const ExactCase& k = GetParam();
  const QrResult f = factor(k.n, k.n, k.rows);
  for (int32_t i = 0; i < k.n; ++i) {
    EXPECT_EQ(f.d[i], k.d[i]) << "d[" << i << "]";
    EXPECT_EQ(std::signbit(f.d[i]), std::signbit(k.d[i])) << "sign of d[" << i << "]";
    EXPECT_EQ(f.r[i + i * k.n], k.d[i]) << "r diagonal " << i;
  }
  for (int32_t i = 0; i + 1 < k.n; ++i) EXPECT_EQ(f.c[i], k.c[i]) << "c[" << i << "]";
  for (int32_t i = 0; i < k.n; ++i) {
    for (int32_t j = 0; j < k.n; ++j) {
      EXPECT_NEAR(f.q[i + j * k.n], k.qrows[i * k.n + j], 1e-15) << "q(" << i << ", " << j << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, QrExact,
    ::testing::Values(
        // a(1,1) = +0.0: sigma = +1, u = (1, 1), R's diagonal (-1, 0).
        ExactCase{"plusZeroDiagonal", 2, {0.0, 0.0, 1.0, 0.0}, {-1.0, 0.0}, {1.0}, {0.0, -1.0, -1.0, 0.0}},
        // a(1,1) = -0.0: sigma = -1, u = (-1, 1), R's diagonal (+1, 0).
        ExactCase{"minusZeroDiagonal", 2, {-0.0, 0.0, 1.0, 0.0}, {1.0, 0.0}, {1.0}, {0.0, 1.0, 1.0, 0.0}},
        // First column (-3, 4): scale 4, sigma = -1.25, u = (-2, 1), c = 2.5, d(1) = +5;
        // column 2 is orthogonal to u, so R(2,2) = 2 and q = I - u u' / 2.5.
        ExactCase{"negativeDiagonal", 2, {-3.0, 1.0, 4.0, 2.0}, {5.0, 2.0}, {2.5},
                  {-0.6, 0.8, 0.8, 0.6}},
        // First column zero: no reflection, q stays the identity, d(1) = 0.
        ExactCase{"zeroColumn", 2, {0.0, 1.0, 0.0, 2.0}, {0.0, 2.0}, {0.0}, {1.0, 0.0, 0.0, 1.0}},
        // One by one: no reflection, d(1) = a(1,1).
        ExactCase{"oneByOne", 1, {-2.5}, {-2.5}, {}, {1.0}}),
    [](const ::testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });

// A product of a 2 x 3 and a 3 x 4 block inside 5 x 5 arrays: every element
// summed in full, nothing outside the 2 x 4 block of C written.
TEST(Matprd, ProductInsideLargerArrays) {
  constexpr int32_t ld = 5;
  const std::vector<double> arows = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  const std::vector<double> brows = {1.0, 0.0, -1.0, 2.0, 0.5, 1.0, 0.0, -2.0, 3.0, -1.0, 1.0, 0.25};
  std::vector<double> a(ld * ld, sentinel), b(ld * ld, sentinel), c(ld * ld, sentinel);
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t l = 0; l < 3; ++l) a[i + l * ld] = arows[i * 3 + l];
  for (int32_t l = 0; l < 3; ++l)
    for (int32_t j = 0; j < 4; ++j) b[l + j * ld] = brows[l * 4 + j];
  MATPRD(a.data(), 2, 3, b.data(), 4, c.data(), ld);

  // Worked by hand: row 1 = (1,2,3) times B, row 2 = (4,5,6) times B.
  const double expected[2][4] = {{11.0, -1.0, 2.0, -1.25}, {24.5, -1.0, 2.0, -0.5}};
  for (int32_t i = 0; i < ld; ++i) {
    for (int32_t j = 0; j < ld; ++j) {
      if (i < 2 && j < 4)
        EXPECT_EQ(c[i + j * ld], expected[i][j]) << "C(" << i << ", " << j << ")";
      else
        EXPECT_EQ(c[i + j * ld], sentinel) << "C(" << i << ", " << j << ") written";
    }
  }
}

// The companion product equals MATPRD bit for bit: B with zeros of both
// signs, tiny and huge elements, and B with an infinity or a NaN (where the
// +-0.0 terms of MATPRD's sums are NaN), at 2, 7 and 20 lags, inside 20 x 20
// arrays, nothing outside the n x n block written.
TEST(Matprd, CompanionProductIsMatprdBitForBit) {
  constexpr int32_t ld = 20;
  struct Special {
    const char* name;
    double value;
  };
  const Special specials[] = {{"finite", 0.0}, {"infinity", INFINITY}, {"NaN", NAN}};
  uint32_t seed = 12345u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
  };
  for (int32_t n : {2, 7, 20}) {
    for (const Special& sp : specials) {
      SCOPED_TRACE(testing::Message() << n << " lags, " << sp.name);
      std::vector<double> a(ld * ld, sentinel), b(ld * ld, sentinel);
      for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < n; ++i) a[i + j * ld] = i == 0 ? next() * 3.0 : i == j + 1 ? 1.0 : 0.0;
        for (int32_t i = 0; i < n; ++i) b[i + j * ld] = next() * std::pow(10.0, (i + 3 * j) % 9 - 4);
      }
      b[0] = -0.0;
      b[1 + ld] = 0.0;
      b[n - 1] = -0.0;
      b[(n - 1) * ld] = 1.0e-310;
      if (sp.value != 0.0) b[n / 2 + (n - 1) / 2 * ld] = sp.value;
      std::vector<double> c1(ld * ld, sentinel), c2(ld * ld, sentinel);
      MATPRD(a.data(), n, n, b.data(), n, c1.data(), ld);
      companionProduct(a.data(), n, b.data(), c2.data(), ld);
      EXPECT_EQ(std::memcmp(c1.data(), c2.data(), c1.size() * sizeof(double)), 0);
      expectOutsideUntouched(c2, n, ld, "companion product");
    }
  }
}

}  // namespace
}  // namespace tarno
