// The factorisation kernels on Eigen, compiled once for each instruction-set
// level into its own copy of the private library libtarno-qr.so.
#include "numlib/qr_kernels.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

namespace tarno {

namespace {

using Matrix = Eigen::Map<Eigen::MatrixXd, 0, Eigen::OuterStride<>>;
using Vector = Eigen::Map<Eigen::VectorXd>;

// The highest level that this copy of the library is compiled for.
#if defined(__AVX512F__)
constexpr const char* builtLevel = "x86-64-v4";
#elif defined(__AVX2__)
constexpr const char* builtLevel = "x86-64-v3";
#else
constexpr const char* builtLevel = "x86-64";
#endif

void leaf(int32_t m, int32_t nc, double* a, int32_t lda, double* work) {
  Matrix mat(a, m, nc, Eigen::OuterStride<>(lda));
  const int32_t size = std::min(m, nc);
  Vector hcoeffs(work, size);
  Eigen::internal::householder_qr_inplace_blocked<Matrix, Vector>::run(mat, hcoeffs, qrPanel, work + size);
  for (int32_t k = 0; k < size; ++k) mat.col(k).segment(k + 1, size - k - 1).setZero();
}

// The parts of a panel's workspace: the reflectors' factors tau, the upper
// triangular T of the block reflector I - V T V^T, a scratch row.
struct Panel {
  double* tau;
  double* t;
  double* row;
};
Panel panelParts(double* panel) { return {panel, panel + qrPanel, panel + qrPanel + qrPanel * qrPanel}; }

// Reduces the panel's columns k0..k0+kb-1 (kb = min(qrPanel, n - k0)) of
// stack's [A; B] and leaves its block reflector in panel.
void stackPanel(int32_t n, int32_t k0, double* ap, int32_t lda, double* bp, int32_t ldb, double* panel) {
  const int32_t kb = std::min(qrPanel, n - k0);
  const int32_t pe = k0 + kb;
  Matrix a(ap, n, pe, Eigen::OuterStride<>(lda));
  Matrix b(bp, n, pe, Eigen::OuterStride<>(ldb));
  const Panel p = panelParts(panel);
  // Reflector k: unit in row k of A, vector in rows 0..k of B's column k.
  for (int32_t k = k0; k < pe; ++k) {
    auto x = b.col(k).head(k + 1);
    const double alpha = a(k, k);
    const double xnorm = x.norm();
    double tau = 0.0;
    if (xnorm != 0.0) {
      const double beta = -std::copysign(std::hypot(alpha, xnorm), alpha);
      tau = (beta - alpha) / beta;
      x *= 1.0 / (alpha - beta);
      a(k, k) = beta;
    }
    p.tau[k - k0] = tau;
    if (tau == 0.0 || k + 1 == pe) continue;
    // The panel's later columns j: w = A(k, j) + x . B(0..k, j).
    const int32_t nr = pe - k - 1;
    auto arow = a.row(k).segment(k + 1, nr);
    auto bblk = b.block(0, k + 1, k + 1, nr);
    Eigen::Map<Eigen::RowVectorXd> w(p.row, nr);
    w = arow;
    w.noalias() += x.transpose() * bblk;
    arow -= tau * w;
    bblk.noalias() -= (tau * x) * w;
  }
  // T of the forward product of the reflectors (the units of different
  // reflectors are orthogonal, so only the vectors in B meet).
  auto v = b.block(0, k0, pe, kb);
  Matrix t(p.t, kb, kb, Eigen::OuterStride<>(qrPanel));
  for (int32_t i = 0; i < kb; ++i) {
    t(i, i) = p.tau[i];
    if (i == 0) continue;
    Eigen::Map<Eigen::VectorXd> vv(p.row, i);
    vv.noalias() = v.leftCols(i).transpose() * v.col(i);
    t.col(i).head(i).noalias() = t.topLeftCorner(i, i).triangularView<Eigen::Upper>() * vv;
    t.col(i).head(i) *= -p.tau[i];
    t.row(i).head(i).setZero();
  }
}

// Applies panel k0's block reflector to columns c0..c1-1 of stack's [A; B];
// work: 2 qrPanel (c1 - c0) doubles.
void stackUpdate(int32_t n, int32_t k0, int32_t c0, int32_t c1, double* ap, int32_t lda, double* bp, int32_t ldb,
                 const double* panel, double* work) {
  const int32_t kb = std::min(qrPanel, n - k0);
  const int32_t mb = k0 + kb;  // rows of B that the panel's reflectors touch
  const int32_t nt = c1 - c0;
  Matrix a(ap, n, c1, Eigen::OuterStride<>(lda));
  Matrix b(bp, n, c1, Eigen::OuterStride<>(ldb));
  const Panel p = panelParts(const_cast<double*>(panel));
  auto v = b.block(0, k0, mb, kb);
  Matrix t(p.t, kb, kb, Eigen::OuterStride<>(qrPanel));
  // C = [A(k0.., c0..c1-1); B(0..mb-1, c0..c1-1)]: C -= V T^T V^T C.
  Matrix vc(work, kb, nt, Eigen::OuterStride<>(kb));
  Matrix wm(work + static_cast<int64_t>(kb) * nt, kb, nt, Eigen::OuterStride<>(kb));
  auto ac = a.block(k0, c0, kb, nt);
  auto bc = b.block(0, c0, mb, nt);
  vc = ac;
  vc.noalias() += v.transpose() * bc;
  wm.noalias() = t.triangularView<Eigen::Upper>().transpose() * vc;
  ac -= wm;
  bc.noalias() -= v * wm;
}

void stack(int32_t n, int32_t nc, double* a, int32_t lda, double* b, int32_t ldb, double* work) {
  double* panel = work;
  double* update = work + qrPanel + qrPanel * qrPanel + nc;
  for (int32_t k0 = 0; k0 < n; k0 += qrPanel) {
    stackPanel(n, k0, a, lda, b, ldb, panel);
    const int32_t c0 = std::min(k0 + qrPanel, n);
    if (c0 < nc) stackUpdate(n, k0, c0, nc, a, lda, b, ldb, panel, update);
  }
}

void pivoted(int32_t n, double* r, int32_t ldr, int32_t* jpvt, double* qtf) {
  Matrix mat(r, n, n, Eigen::OuterStride<>(ldr));
  Eigen::ColPivHouseholderQR<Eigen::Ref<Eigen::MatrixXd, 0, Eigen::OuterStride<>>> qr(mat);
  Vector c(qtf, n);
  c.applyOnTheLeft(qr.householderQ().adjoint());
  for (int32_t j = 0; j < n; ++j) {
    jpvt[j] = static_cast<int32_t>(qr.colsPermutation().indices()(j));
    mat.col(j).tail(n - j - 1).setZero();
  }
}

const QrKernels kernels{leaf, stack, pivoted};

// Eigen chooses the blocking of its products from the cache sizes it reads
// from the processor; fixed sizes make the bits the same on every machine of
// one level.
struct FixedCaches {
  FixedCaches() { Eigen::setCpuCacheSizes(32 * 1024, 512 * 1024, 8 * 1024 * 1024); }
};

}  // namespace

}  // namespace tarno

extern "C" const tarno::QrKernels* tarnoQrKernels(const char** level) {
  static const tarno::FixedCaches caches;  // once, before the first product
  *level = tarno::builtLevel;
  return &tarno::kernels;
}
