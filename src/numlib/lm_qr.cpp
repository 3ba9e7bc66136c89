// The Jacobian's factorisation for the trust-region solver: block QR of [J f]
// in parallel over a fixed partition, pairwise tree reduction, pivoted small QR.
#include "numlib/lm_qr.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "core/capacity.h"
#include "core/thread_instance.h"
#include "numlib/lapack_calls.h"
#include "numlib/qr_kernels.h"
#include "pool/parallel_rows.h"


namespace tarno {

namespace {

constexpr int32_t maxcol = maxw + 1;    // columns of [J f]
constexpr int32_t nbmax = 32;           // block size of the triangle reductions
// Workspace of one LAPACK call or kernel.
constexpr int32_t leafTeamMost = 4;  // members of one leaf's team at the most
constexpr int32_t lwork = static_cast<int32_t>(qrLine(std::max<int64_t>(
    {64 * maxcol, qrLeafWork(maxcol, leafTeamMost), qrStackWork(maxcol, (maxcol + qrBlock - 1) / qrBlock)})));

// The factorisation's storage at the capacities, about 34 MB. panel holds
// [J_s f] block by block: block b occupies rows first[b]..first[b+1]-1 of the
// partition, stored column by column with the block's own row count as
// leading dimension, at panel + first[b] * (n + 1). Then each block's
// reflectors and workspace, and the small triangle's workspaces.
struct QrWork {
  double panel[static_cast<int64_t>(maxobs) * maxcol];
  double tau[maxblk][maxcol];
  alignas(64) double work[maxblk][lwork];
  double tfac[maxblk][nbmax * nbmax];
  double tau2[maxw];
  int32_t jpvt[maxw];
  double work2[lwork];
  double bdiag[static_cast<int64_t>(maxw) * maxcol];
  double work3[nbmax * maxcol];
  double tsol[nbmax * nbmax];
  double c1[maxw];
  alignas(64) double teamwork[std::max(qrPivotedWork(maxw, maxthr), qrStackWork(maxcol, maxthr))];
};

// One instance for each thread that factors, made at its first factorisation
// and kept until the thread ends: networks fitted at once on several threads
// each have their own. The pool's threads work in the caller's instance,
// which the job hands them.
QrWork& qrWork() { return threadInstance<QrWork>(); }

// A LAPACK routine that reports a bad argument (info < 0) or a failure was
// called wrongly: a programming fault, which aborts with the routine's name.
void checkInfo(const char* routine, int32_t info) {
  if (info == 0) return;
  std::fprintf(stderr, "tarno: least-squares factorisation: %s returned info = %d\n", routine, int(info));
  std::abort();
}

// The choice of kernels: -1 until the first call of qrChoice.
std::atomic<int> chosen{-1};

// Runs task for blocks 0..nblk-1: on the pool when the kernels may run
// concurrently, else one after another on the calling thread. The blocks are
// the same either way, and so are the results.
void runTasks(int32_t nblk, BlockTask task, void* ctx) {
  if (lmQrConcurrent()) {
    parallelBlocks(nblk, task, ctx);
  } else {
    for (int32_t b = 0; b < nblk; ++b) task(b, ctx);
  }
}

// QR of the stacked [A; B] of n factored columns and nc >= n columns in all:
// A (n x nc, leading dimension lda) upper triangular in its first n columns,
// B (m x nc, leading dimension ldb) whose first n columns are zero below row
// m - l + j in column j (l = m: upper triangular). On return A holds the
// triangle R of the first n columns and the transformed last nc - n columns;
// B holds the reflectors. LAPACK's dtpqrt with the trailing update of each
// panel carried over the extra columns as well.
// t: scratch of nbmax x nbmax; wk: workspace of nbmax * nc.
void TPQRT(const LapackCalls& la, int32_t m, int32_t n, int32_t nc, int32_t l, double* a, int32_t lda, double* b,
           int32_t ldb, double* t, double* wk) {
  const int32_t ldt = nbmax;
  for (int32_t i0 = 0; i0 < n; i0 += nbmax) {
    const int32_t ib = std::min(n - i0, nbmax);
    const int32_t mb = std::min(m - l + i0 + ib, m);
    const int32_t lb = i0 + 1 >= l ? 0 : mb - m + l - i0;
    double* ap = a + i0 + static_cast<int64_t>(i0) * lda;
    double* bp = b + static_cast<int64_t>(i0) * ldb;
    int32_t info = 0;
    la.dtpqrt2(&mb, &ib, &lb, ap, &lda, bp, &ldb, t, &ldt, &info);
    checkInfo("dtpqrt2", info);
    const int32_t c0 = i0 + ib;
    if (c0 >= nc) continue;
    const int32_t ncols = nc - c0;
    la.dtprfb("L", "T", "F", "C", &mb, &ncols, &ib, &lb, bp, &ldb, t, &ldt, a + i0 + static_cast<int64_t>(c0) * lda,
            &lda, b + static_cast<int64_t>(c0) * ldb, &ldb, wk, &ib, 1, 1, 1, 1);
  }
}

// How the members of one team of Eigen's kernels wait for one another.
struct TeamSync {
  int32_t members = 1;
  TeamBarrier barrier;
  TeamProgress progress;
};

void teamSync(void* ctx) {
  TeamSync& sync = *static_cast<TeamSync*>(ctx);
  sync.barrier.wait(sync.members);
}
void teamPost(void* ctx, int32_t k) { static_cast<TeamSync*>(ctx)->progress.post(k); }
void teamAwait(void* ctx, int32_t k) { static_cast<TeamSync*>(ctx)->progress.await(k); }

QrTeam qrTeam(int32_t member, TeamSync* sync) {
  return QrTeam{member, sync->members, sync, teamSync, teamPost, teamAwait};
}

// One call of Eigen's pivoted or stack kernel, made by a team: the kernel's
// arguments (a is r and jpvt ipvt for pivoted; b, ldb, nc for stack only).
struct TeamCall {
  const QrKernels* ek;
  TeamSync* sync;
  int32_t n, nc;
  double* a;
  int32_t lda;
  double* b;
  int32_t ldb;
  int32_t* jpvt;
  double* qtf;
  double* work;
};

void pivotMember(int32_t member, void* ctx) {
  const TeamCall& c = *static_cast<const TeamCall*>(ctx);
  c.ek->pivoted(c.n, c.a, c.lda, c.jpvt, c.qtf, c.work, qrTeam(member, c.sync));
}

void stackMember(int32_t member, void* ctx) {
  const TeamCall& c = *static_cast<const TeamCall*>(ctx);
  c.ek->stack(c.n, c.nc, c.a, c.lda, c.b, c.ldb, c.work, qrTeam(member, c.sync));
}

// Eigen's kernels on a team of the pool's threads: the pivoted QR with one
// member for about every 24 columns (each of its steps costs the team one
// barrier), stack with one for each block of qrBlock columns at the most.
void teamPivoted(const QrKernels& ek, int32_t n, double* r, int32_t ldr, int32_t* ipvt, double* qtf, double* work) {
  TeamSync sync;
  sync.members = teamMembers(n / 24);
  TeamCall call{&ek, &sync, n, n, r, ldr, nullptr, 0, ipvt, qtf, work};
  parallelTeam(sync.members, pivotMember, &call);
}

void teamStack(const QrKernels& ek, int32_t n, int32_t nc, double* a, int32_t lda, double* b, int32_t ldb,
               double* work) {
  TeamSync sync;
  sync.members = teamMembers((nc + qrBlock - 1) / qrBlock);
  TeamCall call{&ek, &sync, n, nc, a, lda, b, ldb, nullptr, nullptr, work};
  parallelTeam(sync.members, stackMember, &call);
}

// One factorisation: exactly one of la (LAPACK's kernels) and ek (Eigen's) is set.
struct Job {
  const LapackCalls* la;
  const QrKernels* ek;
  QrWork* w;
  int32_t m, n, ldfjac;
  const double* fjac;
  const double* fscale;
  const double* f;
  RowBlocks rb;
  int32_t stride;  // tree level: blocks b and b + stride are combined
};

int32_t rows(const Job& job, int32_t b) { return job.rb.first[b + 1] - job.rb.first[b]; }
double* blockpanel(const Job& job, int32_t b) { return job.w->panel + static_cast<int64_t>(job.rb.first[b]) * (job.n + 1); }

// Copies block b of [J_s f] into its panel and reduces it to a triangle (or
// trapezoid when the block has fewer rows than columns); the Householder
// vectors below the triangle's diagonal are cleared, as Q is never formed.
// Called by every member of sync's team (one member with LAPACK's kernels).
void leafOf(const Job& job, int32_t b, int32_t member, TeamSync* sync) {
  const int32_t n = job.n;
  const int32_t nc = n + 1;
  const int32_t mb = rows(job, b);
  const int32_t t0 = job.rb.first[b];
  double* p = blockpanel(job, b);
  for (int32_t k = member; k < nc; k += sync->members) {
    const double* col = job.fjac + static_cast<int64_t>(k) * job.ldfjac + t0;
    double* dst = p + static_cast<int64_t>(k) * mb;
    if (k < n) {
      for (int32_t i = 0; i < mb; ++i) dst[i] = job.fscale[t0 + i] * col[i];
    } else {
      for (int32_t i = 0; i < mb; ++i) dst[i] = job.f[t0 + i];
    }
  }
  if (job.ek != nullptr) {
    teamSync(sync);
    job.ek->leaf(mb, nc, p, mb, job.w->work[b], qrTeam(member, sync));
    return;
  }
  int32_t info = 0;
  job.la->dgeqrf(&mb, &nc, p, &mb, job.w->tau[b], job.w->work[b], &lwork, &info);
  checkInfo("dgeqrf", info);
  for (int32_t k = 0; k < nc; ++k) {
    for (int32_t i = k + 1; i < std::min(mb, nc); ++i) p[static_cast<int64_t>(k) * mb + i] = 0.0;
  }
}

// Combines the triangles of blocks b and b + stride (b = task * 2 * stride)
// into the triangle of [R_b; R_{b+stride}], left in block b. Called by every
// member of sync's team (one member with LAPACK's kernels).
void combineOf(const Job& job, int32_t task, int32_t member, TeamSync* sync) {
  const int32_t b = task * 2 * job.stride;
  const int32_t c = b + job.stride;
  const int32_t nc = job.n + 1;
  if (job.ek != nullptr) {
    job.ek->stack(nc, nc, blockpanel(job, b), rows(job, b), blockpanel(job, c), rows(job, c), job.w->work[b],
                  qrTeam(member, sync));
    return;
  }
  TPQRT(*job.la, nc, nc, nc, nc, blockpanel(job, b), rows(job, b), blockpanel(job, c), rows(job, c), job.w->tfac[b],
        job.w->work[b]);
}

// The tasks of one step of the factorisation (the leaves, or one level of
// the tree), each made by part(job, task, member, sync) for every member of
// its team.
using TeamPart = void (*)(const Job& job, int32_t task, int32_t member, TeamSync* sync);
struct TaskTeams {
  const Job* job;
  TeamPart part;
  int32_t per;  // members of each task's team
  TeamSync* syncs;
};

// Task t of the pool's job: member t mod per of task t / per.
void teamTask(int32_t t, void* ctx) {
  const TaskTeams& tt = *static_cast<const TaskTeams*>(ctx);
  tt.part(*tt.job, t / tt.per, t % tt.per, &tt.syncs[t / tt.per]);
}

// Task t of the pool's job: task t on one thread.
void singleTask(int32_t t, void* ctx) {
  const TaskTeams& tt = *static_cast<const TaskTeams*>(ctx);
  tt.part(*tt.job, t, 0, &tt.syncs[t]);
}

// Runs the ntasks tasks at once, each with a team of per members when the
// threads allow at least two (Eigen's kernels; at most most each), else one
// task a thread.
void runTeams(const Job& job, int32_t ntasks, int32_t most, TeamPart part) {
  TeamSync syncs[maxblk];
  TaskTeams tt{&job, part, 1, syncs};
  if (job.ek != nullptr) tt.per = teamMembers(ntasks * most) / ntasks;
  if (tt.per > 1) {
    for (int32_t t = 0; t < ntasks; ++t) syncs[t].members = tt.per;
    parallelTeam(ntasks * tt.per, teamTask, &tt);
  } else {
    runTasks(ntasks, singleTask, &tt);
  }
}

// Fewest rows of a block: at least 2 (n + 1), and enough (about 64k entries
// of J) that a block is worth a thread of its own. A pairwise combination
// runs mostly in unblocked code, at about half the cost of reducing a block
// of n + 1 rows: at 7000 x 441, 7 blocks and 6 combinations were faster than
// 15 blocks and 14 combinations on one, two and fifteen threads.
int32_t blockRows(int32_t n) { return std::max({2 * (n + 1), int32_t{128}, 65536 / n}); }

// The kernels of the choice: the loaded LAPACK's, or Eigen's (null in job).
void chooseKernels(Job* job) {
  if (qrChoice() == QrChoice::eigen) {
    job->ek = &eigenQrKernels();
  } else {
    job->la = &lapackCalls();
  }
}

}  // namespace

QrChoice qrChoice() {
  int c = chosen.load(std::memory_order_acquire);
  if (c < 0) {
    c = static_cast<int>(qrChoiceFromEnvironment());
    chosen.store(c, std::memory_order_release);
  }
  return static_cast<QrChoice>(c);
}

void setQrChoice(QrChoice choice) { chosen.store(static_cast<int>(choice), std::memory_order_release); }

bool lmQrConcurrent() { return qrChoice() == QrChoice::eigen || lapackCalls().concurrent; }

int32_t lmQrBlocks(int32_t m, int32_t n) {
  RowBlocks rb;
  rowBlocks(m, blockRows(std::max(n, int32_t{1})), &rb);
  return rb.nblk;
}

void lmQrFactor(int32_t m, int32_t n, const double* fjac, int32_t ldfjac, const double* fscale, const double* f,
           double* r, int32_t ldr, int32_t* ipvt, double* qtf, double* acnorm) {
  QrWork& qw = qrWork();
  Job job{nullptr, nullptr, &qw, m, n, ldfjac, fjac, fscale, f, {}, 0};
  chooseKernels(&job);
  rowBlocks(m, blockRows(n), &job.rb);
  // Only when m < 2 (n + 1) can a block be shorter than n + 1 rows: then there
  // is one block; when m = n its trapezoid has m rows and the missing last row
  // of the triangle is zero.
  // With Eigen's kernels and threads to spare, the leaves and combinations
  // have teams, of at most one member for each of the kernel's column blocks.
  runTeams(job, job.rb.nblk, std::min(leafTeamMost, (n + qrLeafBlock) / qrLeafBlock), leafOf);
  for (job.stride = 1; job.stride < job.rb.nblk; job.stride *= 2) {
    const int32_t pairs = (job.rb.nblk - 1 - job.stride) / (2 * job.stride) + 1;
    runTeams(job, pairs, (n + qrBlock) / qrBlock, combineOf);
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
  if (job.ek != nullptr) {
    teamPivoted(*job.ek, n, r, ldr, ipvt, qtf, qw.teamwork);
    return;
  }
  const LapackCalls& la = *job.la;
  for (int32_t k = 0; k < n; ++k) qw.jpvt[k] = 0;
  int32_t info = 0;
  la.dgeqp3(&n, &n, r, &ldr, qw.jpvt, qw.tau2, qw.work2, &lwork, &info);
  checkInfo("dgeqp3", info);
  const int32_t one = 1;
  la.dormqr("L", "T", &n, &one, &n, r, &ldr, qw.tau2, qtf, &n, qw.work2, &lwork, &info, 1, 1);
  checkInfo("dormqr", info);
  for (int32_t k = 0; k < n; ++k) {
    ipvt[k] = qw.jpvt[k] - 1;  // LAPACK numbers columns from 1
    double* rk = r + static_cast<int64_t>(k) * ldr;
    for (int32_t i = k + 1; i < n; ++i) rk[i] = 0.0;
  }
}

void lmSolve(int32_t n, const double* r, int32_t ldr, const int32_t* ipvt, const double* diag,
            const double* qtf, double par, double* x, double* s, int32_t lds) {
  QrWork& qw = qrWork();
  const double root = std::sqrt(par);
  for (int32_t k = 0; k <= n; ++k) {
    double* sk = s + static_cast<int64_t>(k) * lds;
    double* bk = qw.bdiag + static_cast<int64_t>(k) * n;
    if (k < n) {
      const double* rk = r + static_cast<int64_t>(k) * ldr;
      for (int32_t i = 0; i < n; ++i) sk[i] = i <= k ? rk[i] : 0.0;
    } else {
      for (int32_t i = 0; i < n; ++i) sk[i] = qtf[i];
    }
    for (int32_t i = 0; i < n; ++i) bk[i] = 0.0;
    if (k < n) bk[k] = root * diag[ipvt[k]];
  }
  if (qrChoice() == QrChoice::eigen) {
    teamStack(eigenQrKernels(), n, n + 1, s, lds, qw.bdiag, n, qw.teamwork);
  } else {
    TPQRT(lapackCalls(), n, n, n + 1, n, s, lds, qw.bdiag, n, qw.tsol, qw.work3);
  }
  triSolve(n, s, lds, s + static_cast<int64_t>(n) * lds, qw.c1);
  for (int32_t k = 0; k < n; ++k) x[ipvt[k]] = qw.c1[k];
}

void triSolve(int32_t n, const double* t, int32_t ldt, const double* b, double* z) {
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
