// The factorisation kernels, narrow ones of our own and blocked ones on Eigen,
// compiled once for each instruction-set level into its own copy of libtarno-qr.so.
#include "numlib/qr_kernels.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>

#include "numlib/narrow_qr.h"
#include "numlib/qr_lanes.h"

namespace tarno {

namespace {

using Matrix = Eigen::Map<Eigen::MatrixXd, 0, Eigen::OuterStride<>>;
using Vector = Eigen::Map<Eigen::VectorXd>;

// The highest level that this copy of the library is compiled for.
#if defined(__AVX512F__)
constexpr const char* builtLevel = "x86-64-v4";
#elif defined(__AVX2__)
constexpr const char* builtLevel = "x86-64-v3";
#elif defined(__x86_64__)
constexpr const char* builtLevel = "x86-64";
#else
constexpr const char* builtLevel = "generic";
#endif

// The steps of a blocked reduction of the first n of nc columns, panel by
// panel: make(p) reduces panel p, whose columns have been updated with every
// earlier panel, and leaves its block reflector in the workspace;
// apply(p, c0, c1) applies panel p's block reflector to columns c0..c1-1.
struct PanelSteps {
  virtual void make(int32_t p) = 0;
  virtual void apply(int32_t p, int32_t c0, int32_t c1) = 0;
};

// Runs the steps on team, block j of width columns (a multiple of qrPanel)
// belonging to member j mod members. The panels are made in order: the
// member that holds panel p + 1 updates its columns first with panel p,
// makes panel p + 1 and posts it; then every member updates the rest of its
// columns right of panel p, block by block. So the calls are the same
// whatever the number of members.
void runPanels(int32_t n, int32_t nc, int32_t width, const QrTeam& team, PanelSteps& steps) {
  const int32_t np = (n + qrPanel - 1) / qrPanel;
  auto mine = [&](int32_t c) { return c / width % team.members == team.member; };
  auto make = [&](int32_t p) {
    steps.make(p);
    team.post(team.ctx, p);
  };
  if (mine(0)) make(0);
  for (int32_t p = 0; p < np; ++p) {
    team.await(team.ctx, p);
    const int32_t c0 = std::min((p + 1) * qrPanel, n);  // the first column right of panel p
    const int32_t ahead = p + 1 < np ? std::min(c0 + qrPanel, n) : c0;  // the end of panel p + 1
    if (ahead > c0 && mine(c0)) {
      steps.apply(p, c0, ahead);
      make(p + 1);
    }
    for (int32_t j = team.member; j * width < nc; j += team.members) {
      int32_t lo = std::max(j * width, c0);
      const int32_t hi = std::min(j * width + width, nc);
      if (lo == c0) lo = ahead;
      if (lo < hi) steps.apply(p, lo, hi);
    }
  }
}

// leaf's steps. Panel p's factors tau and its triangular T (of the block
// reflector I - V T V^T, V unit lower trapezoidal in the panel's columns)
// are kept in a workspace part of their own; each member has two products
// of qrPanel x qrLeafBlock. A panel is reduced by narrowPanel.
struct LeafSteps : PanelSteps {
  Matrix mat;
  int32_t size;
  double* work;
  double* scratch;
  LeafSteps(int32_t m, int32_t nc, double* a, int32_t lda, double* w, int32_t member)
      : mat(a, m, nc, Eigen::OuterStride<>(lda)), size(std::min(m, nc)), work(w), scratch(w + qrLeafWork(nc, member)) {}
  double* tau(int32_t p) { return work + p * qrLeafPanelWork; }
  Matrix tfactor(int32_t p, int32_t kb) { return Matrix(tau(p) + qrPanel, kb, kb, Eigen::OuterStride<>(qrPanel)); }

  void make(int32_t p) override {
    const int32_t k0 = p * qrPanel;
    const int32_t kb = std::min(qrPanel, size - k0);
    auto v = mat.block(k0, k0, mat.rows() - k0, kb);
    Vector h(tau(p), kb);
    narrowPanel(mat.rows() - k0, kb, &mat(k0, k0), static_cast<int32_t>(mat.outerStride()), h.data());
    // The block reflector is applied only to columns right of the panel: the
    // last panel needs none.
    if (k0 + kb == mat.cols()) return;
    Matrix t = tfactor(p, kb);
    Eigen::internal::make_block_householder_triangular_factor(t, v, h);
  }

  // C = rows k0.. of columns c0..c1-1: C -= V T^T V^T C.
  void apply(int32_t p, int32_t c0, int32_t c1) override {
    const int32_t k0 = p * qrPanel;
    const int32_t kb = std::min(qrPanel, size - k0);
    const int32_t nt = c1 - c0;
    auto v = mat.block(k0, k0, mat.rows() - k0, kb);
    auto c = mat.block(k0, c0, mat.rows() - k0, nt);
    Matrix w1(scratch, kb, nt, Eigen::OuterStride<>(kb));
    Matrix w2(scratch + qrPanel * qrLeafBlock, kb, nt, Eigen::OuterStride<>(kb));
    w1.noalias() = v.triangularView<Eigen::UnitLower>().transpose() * c;
    w2.noalias() = tfactor(p, kb).triangularView<Eigen::Upper>().transpose() * w1;
    c.noalias() -= v.triangularView<Eigen::UnitLower>() * w2;
  }
};

void leaf(int32_t m, int32_t nc, double* a, int32_t lda, double* work, const QrTeam& team) {
  if (nc <= qrNarrowMost) {
    if (team.member == 0) narrowLeaf(m, nc, a, lda);
    return;
  }
  LeafSteps steps(m, nc, a, lda, work, team.member);
  runPanels(steps.size, nc, qrLeafBlock, team, steps);
  // The reflectors are cleared once no member needs them.
  team.sync(team.ctx);
  for (int32_t k = 0; k < steps.size; ++k) {
    if (k / qrLeafBlock % team.members == team.member) steps.mat.col(k).segment(k + 1, steps.size - k - 1).setZero();
  }
}

// The parts of a panel's workspace: the reflectors' factors tau, the upper
// triangular T of the block reflector I - V T V^T, a scratch row (qrPanel doubles each).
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
  Matrix b(bp, n, pe, Eigen::OuterStride<>(ldb));
  const Panel p = panelParts(panel);
  // Reflector k: unit in row k of A, vector in rows 0..k of B's column k.
  narrowStackReduce(k0, pe, pe, ap, lda, bp, ldb, p.tau);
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

// stack's steps. Each panel's tau and T stay in a workspace part of their
// own; each member has two products of qrPanel x qrBlock for its updates.
struct StackSteps : PanelSteps {
  int32_t n;
  double* a;
  int32_t lda;
  double* b;
  int32_t ldb;
  double* work;
  double* update;
  StackSteps(int32_t n, int32_t nc, double* a, int32_t lda, double* b, int32_t ldb, double* w, int32_t member)
      : n(n), a(a), lda(lda), b(b), ldb(ldb), work(w), update(w + qrStackWork(nc, member)) {}
  double* panel(int32_t p) { return work + p * qrStackPanelWork; }
  void make(int32_t p) override { stackPanel(n, p * qrPanel, a, lda, b, ldb, panel(p)); }
  void apply(int32_t p, int32_t c0, int32_t c1) override {
    stackUpdate(n, p * qrPanel, c0, c1, a, lda, b, ldb, panel(p), update);
  }
};

void stack(int32_t n, int32_t nc, double* a, int32_t lda, double* b, int32_t ldb, double* work, const QrTeam& team) {
  if (nc <= qrNarrowMost) {
    if (team.member == 0) narrowStack(n, nc, a, lda, b, ldb);
    return;
  }
  StackSteps steps(n, nc, a, lda, b, ldb, work, team.member);
  runPanels(n, nc, qrBlock, team, steps);
}

// Whether the column ca with remaining norm a comes before the column cb with
// norm b as a pivot: a column (c >= 0) before none, a NaN norm before any
// number, a larger norm before a smaller, the lower column on a tie.
bool firstPivot(double a, int32_t ca, double b, int32_t cb) {
  if (ca < 0 || cb < 0) return ca >= 0;
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && (!std::isnan(b) || ca < cb);
  return a > b || (a == b && ca < cb);
}

// The sums of pivoted: in the lanes' fixed order up to qrNarrowMost columns
// (the same bits at every level), and Eigen's beyond, which align their loads
// and take a fifteenth less time at 441 columns.
struct Sums {
  double (*norm)(int32_t n, const double* x);
  double (*dot)(int32_t n, const double* x, const double* y);
  void (*axpy)(int32_t n, double h, const double* x, double* y);  // y -= h x
};
double lanesNorm(int32_t n, const double* x) { return std::sqrt(lanes::dot(n, x, x)); }
double eigenNorm(int32_t n, const double* x) { return Eigen::Map<const Eigen::VectorXd>(x, n).norm(); }
double eigenDot(int32_t n, const double* x, const double* y) {
  return Eigen::Map<const Eigen::VectorXd>(x, n).dot(Eigen::Map<const Eigen::VectorXd>(y, n));
}
void eigenAxpy(int32_t n, double h, const double* x, double* y) {
  Eigen::Map<Eigen::VectorXd>(y, n) -= h * Eigen::Map<const Eigen::VectorXd>(x, n);
}
constexpr Sums lanesSums{lanesNorm, lanes::dot, lanes::axpy};
constexpr Sums eigenSums{eigenNorm, eigenDot, eigenAxpy};

// pivoted's steps. Column c of R belongs to member c mod members, which
// updates it and its norms. The shared workspace holds the columns (w, n x n,
// leading dimension ldw) and the diagonal of R2 (beta); then, for each
// member, its largest norm and that column after each step (slots, two sets
// used in turn so that a member may post before the others have read), and
// in lines of its own its copy of the current reflector and, for its columns
// c = me + s members, the norms of their remaining rows (vn1[s], -1 once the
// column is taken) and those norms when last computed in full (vn2[s]).
void pivoted(int32_t n, double* r, int32_t ldr, int32_t* jpvt, double* qtf, double* work, const QrTeam& team) {
  const int32_t me = team.member;
  const int32_t nm = team.members;
  const int64_t ldw = qrLine(n);
  double* w = work;
  double* beta = w + ldw * n;
  double* slots = beta + ldw;
  double* vbuf = slots + 16 * nm + 3 * me * ldw;
  double* vn1 = vbuf + ldw;
  double* vn2 = vn1 + ldw;
  auto slot = [&](int32_t k, int32_t m) { return slots + 8 * (static_cast<int64_t>(k & 1) * nm + m); };
  // The partial norms are computed again when downdating them would lose
  // more than half the digits.
  const double tol3z = std::sqrt(std::numeric_limits<double>::epsilon());
  const Sums& sums = n <= qrNarrowMost ? lanesSums : eigenSums;

  double best = 0.0;
  int32_t bestc = -1;
  for (int32_t c = me, s = 0; c < n; c += nm, ++s) {
    double* wc = w + c * ldw;
    std::copy_n(r + static_cast<int64_t>(c) * ldr, n, wc);
    vn1[s] = vn2[s] = sums.norm(n, wc);
    if (firstPivot(vn1[s], c, best, bestc)) best = vn1[s], bestc = c;
  }
  slot(0, me)[0] = best;
  slot(0, me)[1] = bestc;
  team.sync(team.ctx);

  for (int32_t k = 0; k < n; ++k) {
    // The pivot: the first of the members' posts.
    int32_t p = -1;
    double pnorm = 0.0;
    for (int32_t m = 0; m < nm; ++m) {
      const double* sl = slot(k, m);
      const int32_t c = static_cast<int32_t>(sl[1]);
      if (firstPivot(sl[0], c, pnorm, p)) pnorm = sl[0], p = c;
    }
    if (me == 0) jpvt[k] = p;
    // Reflector I - tau u u^T with u = [1; v] that maps rows k.. of column p to beta e_k.
    const double* cp = w + p * ldw;
    const int32_t nv = n - k - 1;
    const double* v = vbuf;
    const lanes::Reflector h = lanes::reflector(cp[k], sums.norm(nv, cp + k + 1));
    const double tau = h.tau;
    if (tau != 0.0) {
      for (int32_t i = 0; i < nv; ++i) vbuf[i] = cp[k + 1 + i] * h.vscale;
    }
    if (p % nm == me) {
      beta[k] = h.beta;
      vn1[p / nm] = -1.0;
    }
    best = 0.0;
    bestc = -1;
    for (int32_t c = me, s = 0; c < n; c += nm, ++s) {
      if (vn1[s] == -1.0) continue;
      double* a = w + c * ldw;
      double* tail = a + k + 1;
      if (tau != 0.0) {
        const double hk = tau * (a[k] + sums.dot(nv, v, tail));
        a[k] -= hk;
        sums.axpy(nv, hk, v, tail);
      }
      if (vn1[s] != 0.0) {
        const double ratio = std::fabs(a[k]) / vn1[s];
        const double temp = std::max(0.0, (1.0 - ratio) * (1.0 + ratio));
        const double drop = vn1[s] / vn2[s];
        if (temp * drop * drop <= tol3z) {
          vn1[s] = vn2[s] = nv > 0 ? sums.norm(nv, tail) : 0.0;
        } else {
          vn1[s] *= std::sqrt(temp);
        }
      }
      if (firstPivot(vn1[s], c, best, bestc)) best = vn1[s], bestc = c;
    }
    if (me == 0 && tau != 0.0) {
      const double hk = tau * (qtf[k] + sums.dot(nv, v, qtf + k + 1));
      qtf[k] -= hk;
      sums.axpy(nv, hk, v, qtf + k + 1);
    }
    slot(k + 1, me)[0] = best;
    slot(k + 1, me)[1] = bestc;
    team.sync(team.ctx);
  }

  // Column j of R2: the rows above j of the column taken at step j, beta[j], zeros.
  for (int32_t j = me; j < n; j += nm) {
    double* rj = r + static_cast<int64_t>(j) * ldr;
    const double* cj = w + jpvt[j] * ldw;
    for (int32_t i = 0; i < j; ++i) rj[i] = cj[i];
    rj[j] = beta[j];
    for (int32_t i = j + 1; i < n; ++i) rj[i] = 0.0;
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
