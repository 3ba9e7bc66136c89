// Small dense-matrix routines of the exponent estimator: a product, a Householder
// QR factorisation in place, and the explicit triangular and orthogonal factors.
#pragma once

#include <cstdint>

namespace tarno {

// Storage convention of every matrix here: column by column with leading
// dimension ld; element (i, j), both counted from 0, is a[i + j * ld]. Only
// rows and columns inside the stated sizes are read or written; the rest of
// each array is left as it was. Nothing is allocated. Each routine is compiled
// for baseline x86-64, x86-64-v3 and x86-64-v4 and runs the best level the
// processor supports; every level gives the same bits. Other processors run
// the one generic build.

// C = A * B for A of p x q, B of q x r, C of p x r, all with leading dimension ld.
// C must not share storage with A or B. Each C(i, j) starts at 0.0 and receives
// A(i, l) * B(l, j) for l = 0..q-1 in increasing l.
void MATPRD(const double* a, int32_t p, int32_t q, const double* b, int32_t r, double* c, int32_t ld);

// C = A * B as MATPRD gives it, for n x n matrices with A a companion matrix:
// any first row, 1.0 at (i, i - 1), 0.0 elsewhere. Row 0 is MATPRD's sums;
// when every element of B is finite, row i >= 1 is row i - 1 of B with its
// zeros as +0.0, which is what MATPRD's sums of 0.0 and the +-0.0 terms give;
// otherwise MATPRD makes all of C.
void companionProduct(const double* a, int32_t n, const double* b, double* c, int32_t ld);

// Factors the n x n matrix a in place by Householder reflections with column
// scaling. On return R's diagonal is in d[0..n-1], R's strict upper triangle in
// a above the diagonal, and the vector u_k of reflection k (k = 0..n-2) in
// column k of a from row k down, with its divisor in c[k]: H_k = I - u_k u_k' / c[k].
// A column that is zero from the diagonal down gets c[k] = d[k] = 0.0 and no
// reflection. c[n-1] is not written.
void QRFACT(double* a, int32_t n, int32_t ld, double* c, double* d);

// From the output a, d of QRFACT (n x n, leading dimension ld) builds R in r and
// Q = H_0 H_1 ... H_(n-2) in q, so that the matrix QRFACT was given equals q * r.
// w is an n x n work matrix with the same leading dimension. A reflection that
// QRFACT skipped (zero vector) leaves q unchanged.
void QRFORM(const double* a, int32_t n, int32_t ld, const double* d, double* r, double* q, double* w);

}  // namespace tarno
