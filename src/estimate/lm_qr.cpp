// The Jacobian's factorisation for the trust-region solver: block QR of [J f]
// in parallel over a fixed partition, pairwise tree reduction, pivoted small QR.
#include "estimate/lm_qr.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "estimate/blas_buffers.h"
#include "estimate/parallel_rows.h"
#include "run/capacity.h"

extern "C" {
// LAPACK (Fortran calling convention, hidden lengths of character arguments last).
void dgeqrf_(const int32_t* m, const int32_t* n, double* a, const int32_t* lda, double* tau, double* work,
             const int32_t* lwork, int32_t* info);
void dtpqrt_(const int32_t* m, const int32_t* n, const int32_t* l, const int32_t* nb, double* a,
             const int32_t* lda, double* b, const int32_t* ldb, double* t, const int32_t* ldt, double* work,
             int32_t* info);
void dtpmqrt_(const char* side, const char* trans, const int32_t* m, const int32_t* n, const int32_t* k,
              const int32_t* l, const int32_t* nb, const double* v, const int32_t* ldv, const double* t,
              const int32_t* ldt, double* a, const int32_t* lda, double* b, const int32_t* ldb, double* work,
              int32_t* info, size_t sidelen, size_t translen);
void dgeqp3_(const int32_t* m, const int32_t* n, double* a, const int32_t* lda, int32_t* jpvt, double* tau,
             double* work, const int32_t* lwork, int32_t* info);
void dormqr_(const char* side, const char* trans, const int32_t* m, const int32_t* n, const int32_t* k,
             const double* a, const int32_t* lda, const double* tau, double* c, const int32_t* ldc, double* work,
             const int32_t* lwork, int32_t* info, size_t sidelen, size_t translen);
// OpenBLAS: threads of its own for the calls that follow.
void openblas_set_num_threads(int num_threads);
int openblas_get_num_threads();
}

namespace tarno {

namespace {

constexpr int32_t maxcol = maxw + 1;    // columns of [J f]
constexpr int32_t nbmax = 32;           // block size of the triangle reductions
constexpr int32_t lwork = 64 * maxcol;  // workspace of one LAPACK call

// [J_s f] block by block: block b occupies rows first[b]..first[b+1]-1 of the
// partition, stored column by column with the block's own row count as
// leading dimension, at panel + first[b] * (n + 1).
double panel[static_cast<int64_t>(maxobs) * maxcol];
double tau[maxblk][maxcol];
double work[maxblk][lwork];
double tfac[maxblk][nbmax * maxcol];

// Small-triangle workspaces.
double tau2[maxw];
int32_t jpvt[maxw];
double work2[lwork];
double bdiag[static_cast<int64_t>(maxw) * maxw];
double tsol[nbmax * maxw];
double c1[maxw];
double c2[maxw];

// OpenBLAS keeps to one thread inside each call: the parallelism is ours,
// over the fixed blocks, so that no sum depends on the thread count. Its work
// buffers come from the per-thread cache of blas_buffers.cpp.
void onethread() {
  if (openblas_get_num_threads() != 1) openblas_set_num_threads(1);
  static_cast<void>(BUFHLD());
}

struct Job {
  int32_t m, n, ldfjac;
  const double* fjac;
  const double* fscale;
  const double* f;
  RowBlocks rb;
  int32_t stride;  // tree level: blocks b and b + stride are combined
};

int32_t rows(const Job& job, int32_t b) { return job.rb.first[b + 1] - job.rb.first[b]; }
double* blockpanel(const Job& job, int32_t b) { return panel + static_cast<int64_t>(job.rb.first[b]) * (job.n + 1); }

// Copies block b of [J_s f] into its panel and reduces it to a triangle (or
// trapezoid when the block has fewer rows than columns); the Householder
// vectors below the triangle's diagonal are cleared, as Q is never formed.
void leaf(int32_t b, void* ctx) {
  const Job& job = *static_cast<const Job*>(ctx);
  const int32_t n = job.n;
  const int32_t nc = n + 1;
  const int32_t mb = rows(job, b);
  const int32_t t0 = job.rb.first[b];
  double* p = blockpanel(job, b);
  for (int32_t k = 0; k < n; ++k) {
    const double* col = job.fjac + static_cast<int64_t>(k) * job.ldfjac + t0;
    double* dst = p + static_cast<int64_t>(k) * mb;
    for (int32_t i = 0; i < mb; ++i) dst[i] = job.fscale[t0 + i] * col[i];
  }
  double* dst = p + static_cast<int64_t>(n) * mb;
  for (int32_t i = 0; i < mb; ++i) dst[i] = job.f[t0 + i];
  int32_t info = 0;
  dgeqrf_(&mb, &nc, p, &mb, tau[b], work[b], &lwork, &info);
  for (int32_t k = 0; k < nc; ++k) {
    for (int32_t i = k + 1; i < std::min(mb, nc); ++i) p[static_cast<int64_t>(k) * mb + i] = 0.0;
  }
}

// Combines the triangles of blocks b and b + stride (b = task * 2 * stride)
// into the triangle of [R_b; R_{b+stride}], left in block b.
void combine(int32_t task, void* ctx) {
  const Job& job = *static_cast<const Job*>(ctx);
  const int32_t b = task * 2 * job.stride;
  const int32_t c = b + job.stride;
  const int32_t nc = job.n + 1;
  const int32_t nb = std::min(nbmax, nc);
  const int32_t lda = rows(job, b);
  const int32_t ldb = rows(job, c);
  int32_t info = 0;
  dtpqrt_(&nc, &nc, &nc, &nb, blockpanel(job, b), &lda, blockpanel(job, c), &ldb, tfac[b], &nb, work[b], &info);
}

}  // namespace

void LMQRF(int32_t m, int32_t n, const double* fjac, int32_t ldfjac, const double* fscale, const double* f,
           double* r, int32_t ldr, int32_t* ipvt, double* qtf, double* acnorm) {
  onethread();
  Job job{m, n, ldfjac, fjac, fscale, f, {}, 0};
  ROWBLK(m, std::max(n + 1, int32_t{128}), &job.rb);
  // Only when m = n is a block shorter than n + 1 rows: then there is one block,
  // its trapezoid has m rows and the missing last row of the triangle is zero.
  PARBLK(job.rb.nblk, leaf, &job);
  for (job.stride = 1; job.stride < job.rb.nblk; job.stride *= 2) {
    const int32_t npairs = (job.rb.nblk - 1 - job.stride) / (2 * job.stride) + 1;
    PARBLK(npairs, combine, &job);
  }

  // The combined triangle of [J_s f] is in block 0: its leading n x n part is
  // the unpivoted triangle of J_s, its last column holds Q^T f.
  const double* t = blockpanel(job, 0);
  const int32_t ldt = rows(job, 0);
  const int32_t tr = std::min(ldt, n + 1);  // rows of the triangle held
  for (int32_t k = 0; k < n; ++k) {
    double* rk = r + static_cast<int64_t>(k) * ldr;
    const double* tk = t + static_cast<int64_t>(k) * ldt;
    for (int32_t i = 0; i < n; ++i) rk[i] = (i <= k && i < tr) ? tk[i] : 0.0;
    // Column norms are kept by orthogonal transformations: |J_s e_k| = |R e_k|.
    double ss = 0.0;
    for (int32_t i = 0; i <= k && i < tr; ++i) ss = ss + tk[i] * tk[i];
    acnorm[k] = std::sqrt(ss);
  }
  const double* tf = t + static_cast<int64_t>(n) * ldt;
  for (int32_t i = 0; i < n; ++i) qtf[i] = i < tr ? tf[i] : 0.0;

  // Column pivoting on the n x n triangle: R P = Q2 R2, and qtf becomes Q2^T qtf.
  for (int32_t k = 0; k < n; ++k) jpvt[k] = 0;
  int32_t info = 0;
  dgeqp3_(&n, &n, r, &ldr, jpvt, tau2, work2, &lwork, &info);
  const int32_t one = 1;
  dormqr_("L", "T", &n, &one, &n, r, &ldr, tau2, qtf, &n, work2, &lwork, &info, 1, 1);
  for (int32_t k = 0; k < n; ++k) {
    ipvt[k] = jpvt[k] - 1;  // LAPACK numbers columns from 1
    double* rk = r + static_cast<int64_t>(k) * ldr;
    for (int32_t i = k + 1; i < n; ++i) rk[i] = 0.0;
  }
}

void LMSOLV(int32_t n, const double* r, int32_t ldr, const int32_t* ipvt, const double* diag,
            const double* qtf, double par, double* x, double* s, int32_t lds) {
  onethread();
  const double root = std::sqrt(par);
  for (int32_t k = 0; k < n; ++k) {
    const double* rk = r + static_cast<int64_t>(k) * ldr;
    double* sk = s + static_cast<int64_t>(k) * lds;
    double* bk = bdiag + static_cast<int64_t>(k) * n;
    for (int32_t i = 0; i < n; ++i) {
      sk[i] = i <= k ? rk[i] : 0.0;
      bk[i] = 0.0;
    }
    bk[k] = root * diag[ipvt[k]];
    c1[k] = qtf[k];
    c2[k] = 0.0;
  }
  const int32_t nb = std::min(nbmax, n);
  const int32_t one = 1;
  int32_t info = 0;
  dtpqrt_(&n, &n, &n, &nb, s, &lds, bdiag, &n, tsol, &nb, work2, &info);
  dtpmqrt_("L", "T", &n, &one, &n, &n, &nb, bdiag, &n, tsol, &nb, c1, &n, c2, &n, work2, &info, 1, 1);
  TRISOL(n, s, lds, c1, c1);
  for (int32_t k = 0; k < n; ++k) x[ipvt[k]] = c1[k];
}

void TRISOL(int32_t n, const double* t, int32_t ldt, const double* b, double* z) {
  int32_t nsing = n;
  for (int32_t j = 0; j < n; ++j) {
    if (nsing == n && t[static_cast<int64_t>(j) * ldt + j] == 0.0) nsing = j;
    z[j] = j < nsing ? b[j] : 0.0;
  }
  for (int32_t j = nsing - 1; j >= 0; --j) {
    const double* tj = t + static_cast<int64_t>(j) * ldt;
    z[j] = z[j] / tj[j];
    const double zj = z[j];
    for (int32_t i = 0; i < j; ++i) z[i] = z[i] - tj[i] * zj;
  }
}

}  // namespace tarno
