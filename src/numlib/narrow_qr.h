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

// QR of the stacked [A; B] of two n x nc matrices (n <= nc <= qrNarrowMost) whose
// first n columns are upper triangular, reflector by reflector: reflector k
// touches row k of A and rows 0..k of B only and is applied to the columns
// right of it at once. On return A holds the triangle R of the first n
// columns and the transformed last nc - n columns; B is overwritten.
void narrowStack(int32_t n, int32_t nc, double* a, int32_t lda, double* b, int32_t ldb);

}  // namespace tarno
