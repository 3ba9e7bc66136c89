// Householder QR of narrow matrices and of stacked triangles: blocks of four
// reflectors, each applied to the columns right of it at once, in register tiles of four columns.
#include "numlib/narrow_qr.h"

#include <algorithm>
#include <cmath>

#include "numlib/qr_lanes.h"

namespace tarno {

namespace {

using lanes::V8;

constexpr int32_t panel = 4;  // reflectors of one block

// The register tiles of a block's products and updates, sized to the
// target's vector registers (32 of 64 bytes with AVX-512, 16 of 32 bytes
// with AVX, 16 of 16 bytes below) so that no accumulator goes through
// memory: the block is applied to tile columns at a time, and their products
// with the block's vectors are summed dotGroup reflectors a pass over the
// rows. Each sum is made in the same order whatever the tile, so the bits do
// not change with it. The sizes are the fastest of those measured with
// bench_qr at each level.
#if defined(__AVX512F__)
constexpr int32_t tile = 4;
constexpr int32_t dotGroup = 4;
#elif defined(__AVX__)
constexpr int32_t tile = 4;
constexpr int32_t dotGroup = 1;
#else
constexpr int32_t tile = 1;
constexpr int32_t dotGroup = 2;
#endif
// Rows of B from which a stack's reflectors are applied four at a time: above,
// the vectors are too short for a block to pay (2 % slower at 34 columns).
constexpr int32_t stackBlockRows = 32;

// Makes reflector k from rows k.. of column k of a (m rows), leaving beta in
// a(k, k) and v below it; returns tau.
double makeReflector(int32_t m, double* a, int32_t lda, int32_t k) {
  double* ak = a + static_cast<int64_t>(k) * lda;
  const int32_t len = m - k - 1;
  const lanes::Reflector h = lanes::reflector(ak[k], std::sqrt(lanes::dot(len, ak + k + 1, ak + k + 1)));
  if (h.tau != 0.0) {
    lanes::scale(len, h.vscale, ak + k + 1);
    ak[k] = h.beta;
  }
  return h.tau;
}

// Applies reflector k (tau, v below a(k, k)) to columns j0..j1-1 of a, one by one.
void applyReflector(int32_t m, double* a, int32_t lda, int32_t k, double tau, int32_t j0, int32_t j1) {
  if (tau == 0.0) return;
  const double* v = a + static_cast<int64_t>(k) * lda + k + 1;
  const int32_t len = m - k - 1;
  for (int32_t j = j0; j < j1; ++j) {
    double* aj = a + static_cast<int64_t>(j) * lda;
    const double h = tau * (aj[k] + lanes::dot(len, v, aj + k + 1));
    aj[k] -= h;
    lanes::axpy(len, h, v, aj + k + 1);
  }
}

// Makes reflector k of the stacked [A; B] from A(k, k) and rows 0..k of B's
// column k, leaving beta in A(k, k) and v in B's column; returns tau.
double makeStackReflector(int32_t k, double* a, int32_t lda, double* b, int32_t ldb) {
  double* bk = b + static_cast<int64_t>(k) * ldb;
  double* akk = a + static_cast<int64_t>(k) * lda + k;
  const lanes::Reflector h = lanes::reflector(*akk, std::sqrt(lanes::dot(k + 1, bk, bk)));
  if (h.tau != 0.0) {
    lanes::scale(k + 1, h.vscale, bk);
    *akk = h.beta;
  }
  return h.tau;
}

// Applies reflector k of [A; B] to columns j0..j1-1, one by one.
void applyStackReflector(int32_t k, double tau, int32_t j0, int32_t j1, double* a, int32_t lda, double* b,
                         int32_t ldb) {
  if (tau == 0.0) return;
  const double* bk = b + static_cast<int64_t>(k) * ldb;
  for (int32_t j = j0; j < j1; ++j) {
    double* aj = a + static_cast<int64_t>(j) * lda;
    double* bj = b + static_cast<int64_t>(j) * ldb;
    const double s = tau * (aj[k] + lanes::dot(k + 1, bk, bj));
    aj[k] -= s;
    lanes::axpy(k + 1, s, bk, bj);
  }
}

// Four reflectors made one after another, to be applied as one block
// reflector I - V T V^T: their vectors' dense part (the rows where all four
// have elements, rows of them from v[i]) and the upper triangular T of
// H_0 H_1 H_2 H_3, t[r][c] = T(r, c). The rows outside the dense part (the
// units and a small triangle) depend on where the block lies, in a leaf or
// in a stack.
struct Block {
  int32_t rows;
  const double* v[panel];
  double t[panel][panel];
};

// T column by column from tau and the products g[c][i] = v_c . v_i (c < i):
// T(i, i) = tau_i, T(0..i-1, i) = -tau_i T(0..i-1, 0..i-1) g(0..i-1, i).
void blockFactor(Block& bl, const double g[panel][panel], const double* tau) {
  for (int32_t i = 0; i < panel; ++i) {
    for (int32_t r = 0; r < i; ++r) {
      double s = 0.0;
      for (int32_t c = r; c < i; ++c) s += bl.t[r][c] * g[c][i];
      bl.t[r][i] = -tau[i] * s;
    }
    for (int32_t r = i + 1; r < panel; ++r) bl.t[r][i] = 0.0;
    bl.t[i][i] = tau[i];
  }
}

// w = Vd^T Cd over the dense rows, for the NT columns whose dense parts start
// at c[j]: element r of a dot to lane r mod 8, the last rows after the lanes
// are summed; dotGroup reflectors a pass over the rows.
template <int NT>
void denseProducts(const Block& bl, double* const* c, double w[panel][NT]) {
  const int32_t full = bl.rows / 8 * 8;
  for (int32_t i0 = 0; i0 < panel; i0 += dotGroup) {
    V8 acc[dotGroup][NT] = {};
    for (int32_t r = 0; r < full; r += 8) {
      V8 vr[dotGroup];
      for (int32_t i = 0; i < dotGroup; ++i) vr[i] = lanes::load(bl.v[i0 + i] + r);
      for (int32_t j = 0; j < NT; ++j) {
        const V8 cr = lanes::load(c[j] + r);
        for (int32_t i = 0; i < dotGroup; ++i) acc[i][j] += vr[i] * cr;
      }
    }
    for (int32_t i = 0; i < dotGroup; ++i) {
      for (int32_t j = 0; j < NT; ++j) {
        double s = lanes::sum(acc[i][j]);
        for (int32_t r = full; r < bl.rows; ++r) s += bl.v[i0 + i][r] * c[j][r];
        w[i0 + i][j] = s;
      }
    }
  }
}

// w = T^T w, from the last row up: row i uses rows 0..i of the old w.
template <int NT>
void timesTTransposed(const Block& bl, double w[panel][NT]) {
  for (int32_t i = panel - 1; i >= 0; --i) {
    for (int32_t j = 0; j < NT; ++j) {
      double s = 0.0;
      for (int32_t q = 0; q <= i; ++q) s += bl.t[q][i] * w[q][j];
      w[i][j] = s;
    }
  }
}

// Cd -= Vd w over the dense rows of the NT columns at c[j].
template <int NT>
void denseUpdate(const Block& bl, double* const* c, const double w[panel][NT]) {
  const int32_t full = bl.rows / 8 * 8;
  // Copies of the pointers, which the stores to the columns cannot change.
  const double* v[panel];
  double* cj[NT];
  for (int32_t i = 0; i < panel; ++i) v[i] = bl.v[i];
  for (int32_t j = 0; j < NT; ++j) cj[j] = c[j];
  V8 wv[panel][NT];
  for (int32_t i = 0; i < panel; ++i)
    for (int32_t j = 0; j < NT; ++j) wv[i][j] = lanes::splat(w[i][j]);
  for (int32_t r = 0; r < full; r += 8) {
    V8 vr[panel];
    for (int32_t i = 0; i < panel; ++i) vr[i] = lanes::load(v[i] + r);
    for (int32_t j = 0; j < NT; ++j) {
      const V8 s = ((vr[0] * wv[0][j] + vr[1] * wv[1][j]) + vr[2] * wv[2][j]) + vr[3] * wv[3][j];
      lanes::store(cj[j] + r, lanes::load(cj[j] + r) - s);
    }
  }
  for (int32_t r = full; r < bl.rows; ++r) {
    for (int32_t j = 0; j < NT; ++j) {
      const double s = ((v[0][r] * w[0][j] + v[1][r] * w[1][j]) + v[2][r] * w[2][j]) + v[3][r] * w[3][j];
      cj[j][r] -= s;
    }
  }
}

// A leaf's block at columns k0..k0+3 of a (m rows): reflector i has its unit
// in row k0 + i and V(k0 + q, i) for q > i in the block's own rows; the dense
// part is rows k0 + 4 .. m - 1. g[c][i] = V(k0 + i, c) + the dot of their rows
// below k0 + i.
Block leafBlock(int32_t m, int32_t k0, const double* a, int32_t lda, const double* tau) {
  Block bl{m - k0 - panel, {}, {}};
  const double* col[panel];
  for (int32_t i = 0; i < panel; ++i) {
    col[i] = a + static_cast<int64_t>(k0 + i) * lda;
    bl.v[i] = col[i] + k0 + panel;
  }
  double g[panel][panel] = {};
  for (int32_t i = 0; i < panel; ++i) {
    const int32_t ri = k0 + i;
    for (int32_t c = 0; c < i; ++c) g[c][i] = col[c][ri] + lanes::dot(m - ri - 1, col[c] + ri + 1, col[i] + ri + 1);
  }
  blockFactor(bl, g, tau);
  return bl;
}

// Applies the leaf's block at k0 to the NT columns at c (whole columns).
template <int NT>
void leafTile(const Block& bl, int32_t k0, const double* a, int32_t lda, double* const* c) {
  auto vt = [&](int32_t q, int32_t i) { return a[static_cast<int64_t>(k0 + i) * lda + k0 + q]; };  // V(k0 + q, i)
  double* cd[NT];
  for (int32_t j = 0; j < NT; ++j) cd[j] = c[j] + k0 + panel;
  double w[panel][NT];
  denseProducts<NT>(bl, cd, w);
  for (int32_t i = 0; i < panel; ++i) {
    for (int32_t j = 0; j < NT; ++j) {
      double top = c[j][k0 + i];
      for (int32_t q = i + 1; q < panel; ++q) top += vt(q, i) * c[j][k0 + q];
      w[i][j] = top + w[i][j];
    }
  }
  timesTTransposed<NT>(bl, w);
  for (int32_t j = 0; j < NT; ++j) {
    for (int32_t i = 0; i < panel; ++i) {
      double s = w[i][j];
      for (int32_t q = 0; q < i; ++q) s += vt(i, q) * w[q][j];
      c[j][k0 + i] -= s;
    }
  }
  denseUpdate<NT>(bl, cd, w);
}

// A stack's block at columns q0..q0+3 of [A; B]: reflector i has its unit in
// row q0 + i of A and its vector in rows 0..q0+i of B's column q0 + i; the
// dense part is rows 0..q0 of B, the small triangle B(q0 + q, q0 + i) for
// 1 <= q <= i. g[c][i] = the dot of rows 0..q0 + the small triangle's terms.
Block stackBlock(int32_t q0, const double* b, int32_t ldb, const double* tau) {
  Block bl{q0 + 1, {}, {}};
  for (int32_t i = 0; i < panel; ++i) bl.v[i] = b + static_cast<int64_t>(q0 + i) * ldb;
  double g[panel][panel] = {};
  for (int32_t i = 0; i < panel; ++i) {
    for (int32_t c = 0; c < i; ++c) {
      double s = lanes::dot(q0 + 1, bl.v[c], bl.v[i]);
      for (int32_t q = 1; q <= c; ++q) s += bl.v[c][q0 + q] * bl.v[i][q0 + q];
      g[c][i] = s;
    }
  }
  blockFactor(bl, g, tau);
  return bl;
}

// Applies the stack's block at q0 to the NT columns whose parts are ca[j] in
// A and cb[j] in B.
template <int NT>
void stackTile(const Block& bl, int32_t q0, double* const* ca, double* const* cb) {
  double w[panel][NT];
  denseProducts<NT>(bl, cb, w);
  for (int32_t i = 0; i < panel; ++i) {
    for (int32_t j = 0; j < NT; ++j) {
      double top = ca[j][q0 + i];
      for (int32_t q = 1; q <= i; ++q) top += bl.v[i][q0 + q] * cb[j][q0 + q];
      w[i][j] = top + w[i][j];
    }
  }
  timesTTransposed<NT>(bl, w);
  for (int32_t j = 0; j < NT; ++j) {
    for (int32_t i = 0; i < panel; ++i) ca[j][q0 + i] -= w[i][j];
    for (int32_t q = 1; q < panel; ++q) {
      double s = 0.0;
      for (int32_t i = q; i < panel; ++i) s += bl.v[i][q0 + q] * w[i][j];
      cb[j][q0 + q] -= s;
    }
  }
  denseUpdate<NT>(bl, cb, w);
}

// Applies a leaf's block to columns j..nc-1 of a, NT at a time while NT
// remain, the rest in one narrower tile.
template <int NT>
void applyLeafBlock(const Block& bl, int32_t k0, double* a, int32_t lda, int32_t j, int32_t nc) {
  for (; j + NT <= nc; j += NT) {
    double* c[NT];
    for (int32_t q = 0; q < NT; ++q) c[q] = a + static_cast<int64_t>(j + q) * lda;
    leafTile<NT>(bl, k0, a, lda, c);
  }
  if constexpr (NT > 1) {
    if (j < nc) applyLeafBlock<NT - 1>(bl, k0, a, lda, j, nc);
  }
}

// Applies a stack's block to columns j..nc-1 of [A; B], as applyLeafBlock.
template <int NT>
void applyStackBlock(const Block& bl, int32_t q0, double* a, int32_t lda, double* b, int32_t ldb, int32_t j,
                     int32_t nc) {
  for (; j + NT <= nc; j += NT) {
    double* ca[NT];
    double* cb[NT];
    for (int32_t q = 0; q < NT; ++q) {
      ca[q] = a + static_cast<int64_t>(j + q) * lda;
      cb[q] = b + static_cast<int64_t>(j + q) * ldb;
    }
    stackTile<NT>(bl, q0, ca, cb);
  }
  if constexpr (NT > 1) {
    if (j < nc) applyStackBlock<NT - 1>(bl, q0, a, lda, b, ldb, j, nc);
  }
}

}  // namespace

void narrowPanel(int32_t m, int32_t nc, double* a, int32_t lda, double* tau) {
  const int32_t size = std::min(m, nc);
  for (int32_t k0 = 0; k0 < size; k0 += panel) {
    const int32_t kb = std::min(panel, size - k0);
    for (int32_t k = k0; k < k0 + kb; ++k) {
      tau[k] = makeReflector(m, a, lda, k);
      applyReflector(m, a, lda, k, tau[k], k + 1, k0 + kb);
    }
    if (k0 + kb == nc) break;
    if (kb < panel) {
      // A short last panel with columns right of it (m < nc): its reflectors one by one.
      for (int32_t k = k0; k < k0 + kb; ++k) applyReflector(m, a, lda, k, tau[k], k0 + kb, nc);
      break;
    }
    applyLeafBlock<tile>(leafBlock(m, k0, a, lda, tau + k0), k0, a, lda, k0 + panel, nc);
  }
}

void narrowLeaf(int32_t m, int32_t nc, double* a, int32_t lda) {
  double tau[qrNarrowMost];
  narrowPanel(m, nc, a, lda, tau);
  const int32_t size = std::min(m, nc);
  for (int32_t k = 0; k < size; ++k)
    std::fill(a + static_cast<int64_t>(k) * lda + k + 1, a + static_cast<int64_t>(k) * lda + size, 0.0);
}

void narrowStackReduce(int32_t k0, int32_t k1, int32_t nc, double* a, int32_t lda, double* b, int32_t ldb,
                       double* tau) {
  for (int32_t q0 = k0; q0 < k1; q0 += panel) {
    const int32_t qb = std::min(panel, k1 - q0);
    for (int32_t k = q0; k < q0 + qb; ++k) {
      tau[k - k0] = makeStackReflector(k, a, lda, b, ldb);
      applyStackReflector(k, tau[k - k0], k + 1, q0 + qb, a, lda, b, ldb);
    }
    if (qb < panel || q0 < stackBlockRows) {
      for (int32_t k = q0; k < q0 + qb; ++k) applyStackReflector(k, tau[k - k0], q0 + qb, nc, a, lda, b, ldb);
    } else if (q0 + panel < nc) {
      applyStackBlock<tile>(stackBlock(q0, b, ldb, tau + (q0 - k0)), q0, a, lda, b, ldb, q0 + panel, nc);
    }
  }
}

void narrowStack(int32_t n, int32_t nc, double* a, int32_t lda, double* b, int32_t ldb) {
  double tau[qrNarrowMost];
  narrowStackReduce(0, n, nc, a, lda, b, ldb, tau);
}

}  // namespace tarno
