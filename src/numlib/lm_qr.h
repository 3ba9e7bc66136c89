// Factorisation of the Jacobian for the trust-region solver: a tall-skinny
// Householder QR over a fixed row partition, then a pivoted QR of the small triangle.
#pragma once

#include <cstdint>

namespace tarno {

// Factors the m x n Jacobian J (fjac, leading dimension ldfjac) with the
// residuals f, each row weighted by fscale[t]: J_s = diag(fscale) J.
// Requires 1 <= n <= maxw, n <= m <= maxobs; f is already weighted.
// On return:
//   r (n x n, leading dimension ldr): upper triangle R of J_s P = Q R, where P
//     moves unknown ipvt[j] to column j and |R(j,j)| does not increase with j;
//     the strictly lower part is zero.
//   ipvt: the column permutation, 0-based.
//   qtf: the first n components of Q^T f.
//   acnorm: the Euclidean norms of the columns of J_s, in unknown order.
// [J_s f] is reduced block by block (rows of the partition of rowBlocks with at
// least 2 (n + 1) rows a block when there are several, fixed by m and n), the
// block triangles are combined pairwise in a fixed tree, and the last column
// of the combined triangle carries Q^T f. The blocks run on the thread pool,
// and each kernel (eigenQrKernels) may be made by a team of the pool's
// threads, with the same bits for any team. So the result is the same bit
// for bit whatever the number of threads. Several factorisations may run at
// once on different threads (networks fitted at once).
// fjac is only read.
void lmQrFactor(int32_t m, int32_t n, const double* fjac, int32_t ldfjac, const double* fscale, const double* f,
           double* r, int32_t ldr, int32_t* ipvt, double* qtf, double* acnorm);

// Row blocks of lmQrFactor's partition for an m x n Jacobian: the most
// threads its factorisation can keep busy.
int32_t lmQrBlocks(int32_t m, int32_t n);

// Solves, for par > 0, the damped system of one trial of the LM parameter:
// z minimises || [R; sqrt(par) D_P] z - [qtf; 0] || with D_P(j, j) = diag[ipvt[j]],
// and x[ipvt[j]] = z[j]. n, r, ldr, ipvt, qtf as from lmQrFactor; diag: the scale
// factors in unknown order. s (n + 1 columns, leading dimension lds >= n)
// receives in its first n columns the upper triangle S of the QR of
// [R; sqrt(par) D_P], which the Newton correction of the LM parameter needs
// (S^T S = R^T R + par D_P^2), and in column n the transformed qtf.
// The factorisation is one blocked Householder reduction of the stacked
// triangle and diagonal, on a team of the pool's threads.
void lmSolve(int32_t n, const double* r, int32_t ldr, const int32_t* ipvt, const double* diag,
            const double* qtf, double par, double* x, double* s, int32_t lds);

// Back substitution with the upper triangle t (leading dimension ldt) that
// stops at the first zero on the diagonal: the components from there on are
// set to zero and the leading ones solve the leading triangle. b (in) is the
// right-hand side, z (out) the solution; b and z may be the same array.
void triSolve(int32_t n, const double* t, int32_t ldt, const double* b, double* z);

}  // namespace tarno
