// Householder QR of narrow matrices (up to qrNarrowMost columns) on one thread,
// in the lanes' fixed order: the same bits at every instruction-set level.
#pragma once

#include <cstdint>

#include "numlib/qr_kernels.h"

namespace tarno {

// Householder QR in place of the m x nc matrix a (m >= 1, nc <= qrNarrowMost,
// column-major, leading dimension lda) that keeps its reflectors: on return
// the upper triangle of the first s = min(m, nc) rows is R, and below the
// diagonal of column k < s is the vector v_k of reflector
// H_k = I - tau[k] [1; v_k] [1; v_k]^T (rows k.. of a), so that the a given
// equals H_0 H_1 ... H_(s-1) R. The reflectors are made and applied as
// narrowLeaf says.
void narrowPanel(int32_t m, int32_t nc, double* a, int32_t lda, double* tau);

// Householder QR in place of the m x nc matrix a (m >= 1, nc <= qrNarrowMost,
// column-major, leading dimension lda): on return the upper triangle of the
// first min(m, nc) rows is R (a trapezoid when m < nc) with zeros below the
// diagonal there; the rows below are overwritten. Reflector k is made from
// column k as the lanes' reflector gives it, with the norm of its part
// below the diagonal from lanes::dot. The reflectors are made four at a time
// (a panel) and each panel is applied to the columns right of it as one
// block reflector I - V T V^T (T upper triangular), in register tiles of
// four columns, so that the columns are read once per panel rather than
// twice per reflector. Backward stable as the column-by-column Householder
// QR is: R is the exact triangle of a + E with ||E e_j|| <= c m nc u ||a e_j||
// (u = 2^-53, c a small constant), whatever the condition of a.
// Uses no memory but its arguments and the stack.
void narrowLeaf(int32_t m, int32_t nc, double* a, int32_t lda);

// Reduces columns k0..k1-1 of the stacked [A; B] of two matrices whose first
// k1 columns are upper triangular (with k0 columns reduced already): reflector
// k has its unit in row k of A and its vector in rows 0..k of B's column k
// (left there, with tau[k - k0] its factor: H_k = I - tau [e_k; v][e_k; v]^T)
// and is applied to columns k + 1 .. nc - 1. The reflectors are made four at
// a time, one by one within the four; each four from column 32 on is applied
// to the columns right of it as one block reflector, in register tiles of
// four columns, and the ones before reflector by reflector.
void narrowStackReduce(int32_t k0, int32_t k1, int32_t nc, double* a, int32_t lda, double* b, int32_t ldb,
                       double* tau);

// QR of the stacked [A; B] of two n x nc matrices (n <= nc <= qrNarrowMost)
// whose first n columns are upper triangular: narrowStackReduce of columns
// 0..n-1. On return A holds the triangle R of the first n columns and the
// transformed last nc - n columns; B is overwritten.
void narrowStack(int32_t n, int32_t nc, double* a, int32_t lda, double* b, int32_t ldb);

}  // namespace tarno
