// Tests of the narrow factorisation kernels: backward stability on the
// ill-conditioned Jacobians of saturated networks, against column-by-column Householder.
#include "numlib/narrow_qr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "numlib/qr_library.h"

namespace tarno {
namespace {

constexpr double unit = 0x1p-53;

// The Jacobian of a network with nv inputs and nq hidden units at m random
// observations, as the fit forms it: -1 for the bias, -a_j for output weight
// j, -beta_j a_j (1 - a_j) z_i for input weight (j, i). The first unit is
// saturated (its weights 200 times the others', so a_j is 0 or 1 to within
// e^-200 at most observations): its output column nearly repeats the bias
// column and its input columns nearly vanish.
std::vector<double> saturatedJacobian(int32_t m, int32_t nv, int32_t nq, uint32_t seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> nd;
  const int32_t n = 1 + nq + nq * nv;
  std::vector<double> z(static_cast<size_t>(m) * nv), j(static_cast<size_t>(m) * n);
  for (int32_t t = 0; t < m; ++t) {
    z[t] = 1.0;
    for (int32_t i = 1; i < nv; ++i) z[static_cast<size_t>(i) * m + t] = nd(gen);
  }
  for (int32_t t = 0; t < m; ++t) j[t] = -1.0;
  for (int32_t u = 0; u < nq; ++u) {
    std::vector<double> w(nv);
    for (double& wi : w) wi = nd(gen) * (u == 0 ? 200.0 : 1.0);
    const double beta = nd(gen);
    for (int32_t t = 0; t < m; ++t) {
      double s = 0.0;
      for (int32_t i = 0; i < nv; ++i) s += w[i] * z[static_cast<size_t>(i) * m + t];
      const double a = 1.0 / (1.0 + std::exp(-s));
      j[static_cast<size_t>(1 + u) * m + t] = -a;
      for (int32_t i = 0; i < nv; ++i)
        j[static_cast<size_t>(1 + nq + u * nv + i) * m + t] = -(beta * a * (1.0 - a)) * z[static_cast<size_t>(i) * m + t];
    }
  }
  return j;
}

// Plain Householder QR, one reflector at a time: the method whose error the
// kernels' is measured against.
void householder(int32_t m, int32_t n, double* a) {
  for (int32_t k = 0; k < std::min(m, n); ++k) {
    double* ak = a + static_cast<size_t>(k) * m;
    double xx = 0.0;
    for (int32_t i = k + 1; i < m; ++i) xx += ak[i] * ak[i];
    if (xx == 0.0) continue;
    const double beta = -std::copysign(std::hypot(ak[k], std::sqrt(xx)), ak[k]);
    const double tau = (beta - ak[k]) / beta;
    const double sc = 1.0 / (ak[k] - beta);
    for (int32_t i = k + 1; i < m; ++i) ak[i] *= sc;
    ak[k] = beta;
    for (int32_t c = k + 1; c < n; ++c) {
      double* ac = a + static_cast<size_t>(c) * m;
      double w = ac[k];
      for (int32_t i = k + 1; i < m; ++i) w += ak[i] * ac[i];
      w *= tau;
      ac[k] -= w;
      for (int32_t i = k + 1; i < m; ++i) ac[i] -= w * ak[i];
    }
  }
}

// max |(R^T R - A^T A)(i, j)| / (|a_i| |a_j|) over the columns of the m x n a
// and the triangle (trapezoid) in the first min(m, n) rows of r (leading
// dimension ldr): zero for an exact factorisation, about m u for a
// backward-stable one whatever the condition of a.
double backwardError(int32_t m, int32_t n, const std::vector<double>& a, const double* r, int32_t ldr) {
  const int32_t rows = std::min(m, n);
  std::vector<long double> norm(n);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t t = 0; t < m; ++t) norm[j] += static_cast<long double>(a[static_cast<size_t>(j) * m + t]) * a[static_cast<size_t>(j) * m + t];
    norm[j] = std::sqrt(norm[j]);
  }
  double worst = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = i; j < n; ++j) {
      long double aa = 0.0L, rr = 0.0L;
      for (int32_t t = 0; t < m; ++t) aa += static_cast<long double>(a[static_cast<size_t>(i) * m + t]) * a[static_cast<size_t>(j) * m + t];
      for (int32_t t = 0; t <= std::min(i, rows - 1); ++t) rr += static_cast<long double>(r[static_cast<size_t>(i) * ldr + t]) * r[static_cast<size_t>(j) * ldr + t];
      if (norm[i] > 0.0L && norm[j] > 0.0L) worst = std::max(worst, static_cast<double>(std::fabs(rr - aa) / (norm[i] * norm[j])));
    }
  }
  return worst;
}

void noSync(void*) {}
void noPost(void*, int32_t) {}
const QrTeam alone{0, 1, nullptr, noSync, noPost, noPost};

// The library's leaf on a copy of a with leading dimension lda >= m.
std::vector<double> leafOf(int32_t m, int32_t n, const std::vector<double>& a, int32_t lda) {
  std::vector<double> r(static_cast<size_t>(lda) * n, 7.0), work(qrLeafWork(n, 1));
  for (int32_t j = 0; j < n; ++j) std::copy_n(a.begin() + static_cast<size_t>(j) * m, m, r.begin() + static_cast<size_t>(j) * lda);
  eigenQrKernels().leaf(m, n, r.data(), lda, work.data(), alone);
  return r;
}

// On saturated networks' Jacobians (condition above 10^8) of every shape
// that the panels and tiles split differently (1 to qrNarrowMost columns, a
// short last panel, m below, at and far above n), the leaf's R has zeros
// below its diagonal and a backward error no larger than the column-by-column
// Householder's, or than 32 u where that is smaller (the lanes' sums gather
// fewer roundings than a running sum: up to 22 u here against up to 585 u).
TEST(NarrowQr, LeafIsBackwardStableOnSaturatedNetworks) {
  struct Shape {
    int32_t m, nv, nq;
    bool illConditioned;  // the diagonal of R spans more than 8 decades
  };
  const Shape shapes[] = {{2000, 2, 8, true}, {2000, 2, 7, true}, {2000, 3, 1, false}, {500, 20, 3, true},
                          {70, 20, 3, true},  {37, 2, 9, true},   {64, 1, 1, true},    {9, 2, 5, false},
                          {12, 4, 2, true},   {1, 1, 1, false},   {3000, 14, 4, false}, {700, 20, 6, true},
                          {150, 10, 11, true}};
  for (const Shape& s : shapes) {
    const int32_t n = 1 + s.nq + s.nq * s.nv;
    ASSERT_LE(n, qrNarrowMost);
    SCOPED_TRACE(testing::Message() << s.m << " x " << n);
    const std::vector<double> a = saturatedJacobian(s.m, s.nv, s.nq, 11);
    const int32_t lda = s.m + 3;
    const std::vector<double> r = leafOf(s.m, n, a, lda);
    const int32_t rows = std::min(s.m, n);
    double dmax = 0.0, dmin = INFINITY;
    for (int32_t k = 0; k < rows; ++k) {
      for (int32_t i = k + 1; i < rows; ++i) EXPECT_EQ(r[static_cast<size_t>(k) * lda + i], 0.0);
      dmax = std::max(dmax, std::fabs(r[static_cast<size_t>(k) * lda + k]));
      dmin = std::min(dmin, std::fabs(r[static_cast<size_t>(k) * lda + k]));
    }
    if (s.illConditioned) {
      EXPECT_LT(dmin, 1.0e-8 * dmax);
    }
    std::vector<double> h = a;
    householder(s.m, n, h.data());
    const double ours = backwardError(s.m, n, a, r.data(), lda);
    const double plain = backwardError(s.m, n, a, h.data(), s.m);
    EXPECT_LE(ours, std::max(plain, 32.0 * unit)) << "plain Householder: " << plain;
  }
}

// The stacked QR of two triangles, as a tree of row blocks combines them,
// and of a triangle over a diagonal, as a trial step of the damped solve
// stacks them: R^T R = A^T A + B^T B to within the same error.
TEST(NarrowQr, StackOfTwoTrianglesIsBackwardStable) {
  for (int32_t n : {1, 5, 33, 63, 127}) {
    SCOPED_TRACE(n);
    const int32_t nc = n + 1;
    const int32_t nv = 2, nq = (n - 1) / 3;
    const std::vector<double> j1 = saturatedJacobian(400, nv, std::max(nq, 1), 3);
    const std::vector<double> j2 = saturatedJacobian(400, nv, std::max(nq, 1), 5);
    // Triangles of the first nc columns of two saturated Jacobians (padded
    // with random columns where they have fewer), and the diagonal.
    std::mt19937 gen(n);
    std::normal_distribution<double> nd;
    const int32_t have = 1 + std::max(nq, 1) * (1 + nv);
    std::vector<double> a1(400 * nc), a2(400 * nc);
    for (int32_t c = 0; c < nc; ++c)
      for (int32_t t = 0; t < 400; ++t) {
        a1[c * 400 + t] = c < have ? j1[c * 400 + t] : nd(gen);
        a2[c * 400 + t] = c < have ? j2[c * 400 + t] : nd(gen);
      }
    std::vector<double> t1 = leafOf(400, nc, a1, 400), t2 = leafOf(400, nc, a2, 400);
    std::vector<double> diag(static_cast<size_t>(nc) * nc, 0.0);
    for (int32_t k = 0; k < n; ++k) diag[static_cast<size_t>(k) * nc + k] = 1.0e-3 * (k + 1);
    for (std::vector<double>* b : {&t2, &diag}) {
      const int32_t ldb = b == &t2 ? 400 : nc;
      // Both stacked blocks as one 2 nc x nc matrix (rows of B below those of A).
      std::vector<double> both(static_cast<size_t>(2 * nc) * nc);
      for (int32_t c = 0; c < nc; ++c)
        for (int32_t i = 0; i < nc; ++i) {
          both[static_cast<size_t>(c) * 2 * nc + i] = i <= c ? t1[static_cast<size_t>(c) * 400 + i] : 0.0;
          both[static_cast<size_t>(c) * 2 * nc + nc + i] = i <= c ? (*b)[static_cast<size_t>(c) * ldb + i] : 0.0;
        }
      std::vector<double> a = t1, bb = *b, work(qrStackWork(nc, 1));
      eigenQrKernels().stack(nc, nc, a.data(), 400, bb.data(), ldb, work.data(), alone);
      EXPECT_LT(backwardError(2 * nc, nc, both, a.data(), 400), 8.0 * nc * unit);
    }
  }
}

}  // namespace
}  // namespace tarno
