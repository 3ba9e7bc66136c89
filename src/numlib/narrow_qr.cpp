// Householder QR of narrow matrices: panels of four reflectors, each applied to
// the columns right of it as one block, in register tiles of four columns.
#include "numlib/narrow_qr.h"

#include <algorithm>
#include <cmath>

#include "numlib/qr_lanes.h"

namespace tarno {

namespace {

using lanes::V8;

constexpr int32_t panel = 4;  // reflectors of one block
constexpr int32_t tile = 4;   // columns of one register tile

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

// The block of the panel of columns k0..k0+3: reflector i has its unit in
// row k0 + i and v_i below; t is the upper triangular T of
// H_0 H_1 H_2 H_3 = I - V T V^T, t[r][c] = T(r, c).
struct Block {
  int32_t m, k0;
  const double* a;
  int32_t lda;
  double t[panel][panel];
  // Row r of V's column i (r > k0 + i).
  const double* v(int32_t i) const { return a + static_cast<int64_t>(k0 + i) * lda; }
};

// T column by column: T(i, i) = tau_i, T(0..i-1, i) = -tau_i T(0..i-1, 0..i-1) g,
// g[c] = v_c . v_i = V(k0 + i, c) + the dot of their rows below k0 + i.
void blockFactor(Block& bl, const double* tau) {
  for (int32_t i = 0; i < panel; ++i) {
    const int32_t ri = bl.k0 + i;
    double g[panel];
    for (int32_t c = 0; c < i; ++c) g[c] = bl.v(c)[ri] + lanes::dot(bl.m - ri - 1, bl.v(c) + ri + 1, bl.v(i) + ri + 1);
    for (int32_t r = 0; r < i; ++r) {
      double s = 0.0;
      for (int32_t c = r; c < i; ++c) s += bl.t[r][c] * g[c];
      bl.t[r][i] = -tau[i] * s;
    }
    for (int32_t r = i + 1; r < panel; ++r) bl.t[r][i] = 0.0;
    bl.t[i][i] = tau[i];
  }
}

// Applies the block's Q^T = I - V T^T V^T to the nt = NT columns at c:
// W = V^T C, W = T^T W, C -= V W. The block's own rows k0..k0+3 (V unit
// lower triangular there) one by one; the rows below in lanes of eight,
// element r of a dot to lane (r - k0 - 4) mod 8, the last rows after the
// lanes are summed.
template <int NT>
void applyTile(const Block& bl, double* const* c) {
  const int32_t r0 = bl.k0 + panel;
  const int32_t rows = bl.m - r0;
  const int32_t full = rows / 8 * 8;
  const double* v[panel];
  for (int32_t i = 0; i < panel; ++i) v[i] = bl.v(i) + r0;
  double w[panel][NT];

  V8 acc[panel][NT] = {};
  for (int32_t r = 0; r < full; r += 8) {
    V8 vr[panel];
    for (int32_t i = 0; i < panel; ++i) vr[i] = lanes::load(v[i] + r);
    for (int32_t j = 0; j < NT; ++j) {
      const V8 cr = lanes::load(c[j] + r0 + r);
      for (int32_t i = 0; i < panel; ++i) acc[i][j] += vr[i] * cr;
    }
  }
  for (int32_t i = 0; i < panel; ++i) {
    for (int32_t j = 0; j < NT; ++j) {
      double s = lanes::sum(acc[i][j]);
      for (int32_t r = full; r < rows; ++r) s += v[i][r] * c[j][r0 + r];
      // The block's own rows: the unit of row k0 + i, then V(k0 + q, i) for q > i.
      double top = c[j][bl.k0 + i];
      for (int32_t q = i + 1; q < panel; ++q) top += bl.v(i)[bl.k0 + q] * c[j][bl.k0 + q];
      w[i][j] = top + s;
    }
  }
  // W = T^T W, from the last row up: row i uses rows 0..i of the old W.
  for (int32_t i = panel - 1; i >= 0; --i) {
    for (int32_t j = 0; j < NT; ++j) {
      double s = 0.0;
      for (int32_t q = 0; q <= i; ++q) s += bl.t[q][i] * w[q][j];
      w[i][j] = s;
    }
  }
  for (int32_t j = 0; j < NT; ++j) {
    for (int32_t i = 0; i < panel; ++i) {
      double s = w[i][j];
      for (int32_t q = 0; q < i; ++q) s += bl.v(q)[bl.k0 + i] * w[q][j];
      c[j][bl.k0 + i] -= s;
    }
  }
  V8 wv[panel][NT];
  for (int32_t i = 0; i < panel; ++i)
    for (int32_t j = 0; j < NT; ++j) wv[i][j] = lanes::splat(w[i][j]);
  for (int32_t r = 0; r < full; r += 8) {
    V8 vr[panel];
    for (int32_t i = 0; i < panel; ++i) vr[i] = lanes::load(v[i] + r);
    for (int32_t j = 0; j < NT; ++j) {
      const V8 s = ((vr[0] * wv[0][j] + vr[1] * wv[1][j]) + vr[2] * wv[2][j]) + vr[3] * wv[3][j];
      lanes::store(c[j] + r0 + r, lanes::load(c[j] + r0 + r) - s);
    }
  }
  for (int32_t r = full; r < rows; ++r) {
    for (int32_t j = 0; j < NT; ++j) {
      const double s = ((v[0][r] * w[0][j] + v[1][r] * w[1][j]) + v[2][r] * w[2][j]) + v[3][r] * w[3][j];
      c[j][r0 + r] -= s;
    }
  }
}

// Applies the block to columns j0..nc-1 of a, a tile at a time.
void applyBlock(const Block& bl, double* a, int32_t lda, int32_t j0, int32_t nc) {
  for (int32_t j = j0; j < nc; j += tile) {
    double* c[tile];
    const int32_t nt = std::min(tile, nc - j);
    for (int32_t q = 0; q < nt; ++q) c[q] = a + static_cast<int64_t>(j + q) * lda;
    switch (nt) {
      case 1: applyTile<1>(bl, c); break;
      case 2: applyTile<2>(bl, c); break;
      case 3: applyTile<3>(bl, c); break;
      default: applyTile<4>(bl, c); break;
    }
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
    Block bl{m, k0, a, lda, {}};
    blockFactor(bl, tau + k0);
    applyBlock(bl, a, lda, k0 + panel, nc);
  }
}

void narrowLeaf(int32_t m, int32_t nc, double* a, int32_t lda) {
  double tau[qrNarrowMost];
  narrowPanel(m, nc, a, lda, tau);
  const int32_t size = std::min(m, nc);
  for (int32_t k = 0; k < size; ++k)
    std::fill(a + static_cast<int64_t>(k) * lda + k + 1, a + static_cast<int64_t>(k) * lda + size, 0.0);
}

void narrowStack(int32_t n, int32_t nc, double* a, int32_t lda, double* b, int32_t ldb) {
  for (int32_t k = 0; k < n; ++k) {
    double* bk = b + static_cast<int64_t>(k) * ldb;
    double* akk = a + static_cast<int64_t>(k) * lda + k;
    const lanes::Reflector h = lanes::reflector(*akk, std::sqrt(lanes::dot(k + 1, bk, bk)));
    if (h.tau == 0.0) continue;
    lanes::scale(k + 1, h.vscale, bk);
    *akk = h.beta;
    for (int32_t j = k + 1; j < nc; ++j) {
      double* aj = a + static_cast<int64_t>(j) * lda;
      double* bj = b + static_cast<int64_t>(j) * ldb;
      const double s = h.tau * (aj[k] + lanes::dot(k + 1, bk, bj));
      aj[k] -= s;
      lanes::axpy(k + 1, s, bk, bj);
    }
  }
}

}  // namespace tarno
