// Matrix product, Householder QR factorisation and explicit QR factors for the
// exponent estimator; column-major storage with an explicit leading dimension.
#include "lyapunov/matrix_kernels.h"

#include <algorithm>
#include <cmath>

#include "core/isa_level.h"

namespace tarno {

namespace {

// Rows of q handled at once, a vector register's doubles: the sums stay in
// registers, and each row's sum has the same operations at every width.
using Lanes2 = double __attribute__((vector_size(2 * sizeof(double))));
using Lanes4 = double __attribute__((vector_size(4 * sizeof(double))));
using Lanes8 = double __attribute__((vector_size(8 * sizeof(double))));

// The routines' bodies, inlined into the kernel of each instruction-set level
// below. Contraction is off, so every level performs each element's operations
// in the same order and gives the same bits.

// C = A * B. Column j of C is built by adding the columns A(., l) * B(l, j) in
// increasing l, so every element is summed in increasing l and the inner loop
// runs down a column.
[[gnu::always_inline]] inline void matprd(const double* a, int32_t p, int32_t q, const double* b, int32_t r, double* c,
                                          int32_t ld) {
  for (int32_t j = 0; j < r; ++j) {
    double* cj = c + j * ld;
    for (int32_t i = 0; i < p; ++i) cj[i] = 0.0;
    for (int32_t l = 0; l < q; ++l) {
      const double* al = a + l * ld;
      const double blj = b[l + j * ld];
      for (int32_t i = 0; i < p; ++i) cj[i] = cj[i] + al[i] * blj;
    }
  }
}

// Householder QR of a in place. For each column k: scale by the column's largest
// magnitude from the diagonal down, take sigma = +-(column length) with the sign
// bit of the diagonal element (-0.0 counts as negative), add sigma to the
// diagonal, and reflect the columns to the right.
[[gnu::always_inline]] inline void qrfact(double* a, int32_t n, int32_t ld, double* c, double* d) {
  for (int32_t k = 0; k < n - 1; ++k) {
    double* ak = a + k * ld;
    double scale = 0.0;
    for (int32_t i = k; i < n; ++i) {
      const double m = std::fabs(ak[i]);
      if (m > scale) scale = m;
    }
    if (scale == 0.0) {
      c[k] = 0.0;
      d[k] = 0.0;
      continue;
    }
    for (int32_t i = k; i < n; ++i) ak[i] = ak[i] / scale;
    double s = 0.0;
    for (int32_t i = k; i < n; ++i) s = s + ak[i] * ak[i];
    const double sigma = std::copysign(std::sqrt(s), ak[k]);
    ak[k] = ak[k] + sigma;
    c[k] = sigma * ak[k];
    d[k] = -(sigma * scale);
    for (int32_t j = k + 1; j < n; ++j) {
      double* aj = a + j * ld;
      double dot = 0.0;
      for (int32_t i = k; i < n; ++i) dot = dot + ak[i] * aj[i];
      const double tau = dot / c[k];
      for (int32_t i = k; i < n; ++i) aj[i] = aj[i] - tau * ak[i];
    }
  }
  d[n - 1] = a[(n - 1) + (n - 1) * ld];
}

// R from the upper triangle of a and d; Q by applying the reflections to the
// identity from the last to the first. For reflection k the trailing block
// rows/columns k..n-1 of q changes by w(i, j) = sum over l in increasing l of
// q(l, j) * u(i) * u(l) / h with h = |u|^2 / 2, w(., j) formed in full from the
// old column j of q before that column is updated (no column of w reads
// another column of q). The rows of a column go in groups of the Lanes'
// width, the last group padded with zero elements of u that are computed and
// dropped.
//
// Rows and columns 0..k of q are still those of the identity when reflection k
// is applied. So when |u|^2 is finite (every u(i) finite), a term whose
// q(l, j) is 0.0 is +-0.0; a sum that starts at 0.0 is never -0.0 (rounding to
// nearest), and adding +-0.0 to it leaves it as it is: column k takes the term
// l = k alone, columns j > k the terms l > k alone, with the bits of the full
// sums. Otherwise every term is added.
template <class Lanes>
[[gnu::always_inline]] inline void qrform(const double* a, int32_t n, int32_t ld, const double* d, double* r, double* q,
                                          double* w) {
  constexpr int32_t width = sizeof(Lanes) / sizeof(double);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      r[i + j * ld] = (j > i) ? a[i + j * ld] : (j == i) ? d[i] : 0.0;
      q[i + j * ld] = (i == j) ? 1.0 : 0.0;
    }
  }
  for (int32_t k = n - 2; k >= 0; --k) {
    const double* u = a + k * ld;
    double s = 0.0;
    for (int32_t i = k; i < n; ++i) s = s + u[i] * u[i];
    const double h = s / 2.0;
    if (h == 0.0) continue;  // reflection skipped by QRFACT
    const bool finite = std::isfinite(s);
    for (int32_t g = k; g < n; g += width) {
      // Rows g..g+width-1 of every column; ug holds their elements of u.
      const int32_t rows = std::min(width, n - g);
      Lanes ug;
      for (int32_t p = 0; p < width; ++p) ug[p] = (p < rows) ? u[g + p] : 0.0;
      for (int32_t j = k; j < n; ++j) {
        const double* qj = q + j * ld;
        const int32_t l0 = (finite && j > k) ? k + 1 : k;
        const int32_t l1 = (finite && j == k) ? k + 1 : n;
        Lanes acc = {};
        for (int32_t l = l0; l < l1; ++l) acc = acc + qj[l] * ug * u[l] / h;
        for (int32_t p = 0; p < rows; ++p) w[g + p + j * ld] = acc[p];
      }
    }
    for (int32_t j = k; j < n; ++j) {
      for (int32_t i = k; i < n; ++i) q[i + j * ld] = q[i + j * ld] - w[i + j * ld];
    }
  }
}

// One kernel of each routine per instruction-set level, chosen once at
// start-up from what the processor supports; other processors than x86-64
// have the generic one only.
using Matprd = void (*)(const double*, int32_t, int32_t, const double*, int32_t, double*, int32_t);
using Qrfact = void (*)(double*, int32_t, int32_t, double*, double*);
using Qrform = void (*)(const double*, int32_t, int32_t, const double*, double*, double*, double*);

struct Kernels {
  Matprd matprd;
  Qrfact qrfact;
  Qrform qrform;
};

void matprdBase(const double* a, int32_t p, int32_t q, const double* b, int32_t r, double* c, int32_t ld) {
  matprd(a, p, q, b, r, c, ld);
}
void qrfactBase(double* a, int32_t n, int32_t ld, double* c, double* d) { qrfact(a, n, ld, c, d); }
void qrformBase(const double* a, int32_t n, int32_t ld, const double* d, double* r, double* q, double* w) {
  qrform<Lanes2>(a, n, ld, d, r, q, w);
}

#if defined(__x86_64__)
__attribute__((target("arch=x86-64-v3"))) void matprdV3(const double* a, int32_t p, int32_t q, const double* b,
                                                        int32_t r, double* c, int32_t ld) {
  matprd(a, p, q, b, r, c, ld);
}
__attribute__((target("arch=x86-64-v3"))) void qrfactV3(double* a, int32_t n, int32_t ld, double* c, double* d) {
  qrfact(a, n, ld, c, d);
}
__attribute__((target("arch=x86-64-v3"))) void qrformV3(const double* a, int32_t n, int32_t ld, const double* d,
                                                        double* r, double* q, double* w) {
  qrform<Lanes4>(a, n, ld, d, r, q, w);
}

__attribute__((target("arch=x86-64-v4"))) void matprdV4(const double* a, int32_t p, int32_t q, const double* b,
                                                        int32_t r, double* c, int32_t ld) {
  matprd(a, p, q, b, r, c, ld);
}
__attribute__((target("arch=x86-64-v4"))) void qrfactV4(double* a, int32_t n, int32_t ld, double* c, double* d) {
  qrfact(a, n, ld, c, d);
}
__attribute__((target("arch=x86-64-v4"))) void qrformV4(const double* a, int32_t n, int32_t ld, const double* d,
                                                        double* r, double* q, double* w) {
  qrform<Lanes8>(a, n, ld, d, r, q, w);
}
#endif

Kernels chooseKernels() {
#if defined(__x86_64__)
  switch (isaLevel()) {
    case IsaLevel::v4: return {matprdV4, qrfactV4, qrformV4};
    case IsaLevel::v3: return {matprdV3, qrfactV3, qrformV3};
    case IsaLevel::base: break;
  }
#endif
  return {matprdBase, qrfactBase, qrformBase};
}

const Kernels kernels = chooseKernels();

}  // namespace

void MATPRD(const double* a, int32_t p, int32_t q, const double* b, int32_t r, double* c, int32_t ld) {
  kernels.matprd(a, p, q, b, r, c, ld);
}

void companionProduct(const double* a, int32_t n, const double* b, double* c, int32_t ld) {
  bool finite = true;
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) finite = finite && std::isfinite(b[i + j * ld]);
  }
  if (!finite) {
    MATPRD(a, n, n, b, n, c, ld);
    return;
  }
  for (int32_t j = 0; j < n; ++j) {
    const double* bj = b + j * ld;
    double* cj = c + j * ld;
    double s = 0.0;
    for (int32_t l = 0; l < n; ++l) s = s + a[l * ld] * bj[l];
    cj[0] = s;
    for (int32_t i = 1; i < n; ++i) cj[i] = bj[i - 1] == 0.0 ? 0.0 : bj[i - 1];
  }
}

void QRFACT(double* a, int32_t n, int32_t ld, double* c, double* d) { kernels.qrfact(a, n, ld, c, d); }

void QRFORM(const double* a, int32_t n, int32_t ld, const double* d, double* r, double* q, double* w) {
  kernels.qrform(a, n, ld, d, r, q, w);
}

}  // namespace tarno
