// The Jacobian's factorisation for the trust-region solver: block QR of [J f]
// in parallel over a fixed partition, pairwise tree reduction, pivoted small QR.
#include "numlib/lm_qr.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/capacity.h"
#include "core/thread_instance.h"
#include "numlib/qr_library.h"
#include "numlib/qr_kernels.h"
#include "pool/parallel_rows.h"


namespace tarno {

namespace {

constexpr int32_t maxcol = maxw + 1;  // columns of [J f]

// Members of a team at the most, as measured at capacity (7000 x 441, 15
// threads, AVX2 kernels on an AMD EPYC). A panel kernel (leaf, stack) makes
// its panels in order on one member while the others update their blocks:
// the panels bound its time, so a team of four took the combinations and the
// trial reductions from 1.2 to 1.0 ms each, and more members did no better;
// leaves with a team of two each instead of one took the run from 500 to 460
// ms (with 2000 observations, two leaves on teams of four instead of two,
// 260 to 240 ms). The pivoted QR costs a barrier per column, which waits
// for the slowest member: eight members took it from 3.5 ms (four) to 2.3,
// and twelve or fifteen took whole runs only 1 to 3 % below eight's, within
// their spread; while the machine is oversubscribed teamMembers gives
// every team one member. Below about 256 columns a step's work is too
// small for the barrier: at 375 columns eight members made the run 8 %
// faster than one, at 309 3 %, at 221 the same; with four or six threads,
// teams of four or six made runs of 309 to 441 columns 3 to 6 % faster than
// one (teams of two or three were slower than one at 441).
constexpr int32_t panelTeamMost = 4;
constexpr int32_t pivotTeamMost = 8;
constexpr int32_t pivotTeamLeast = 4;
constexpr int32_t pivotTeamFrom = 256;  // columns from which the pivoted QR has a team
// Workspace of one leaf or combination, for its team.
constexpr int32_t lwork =
    static_cast<int32_t>(qrLine(std::max(qrLeafWork(maxcol, panelTeamMost), qrStackWork(maxcol, panelTeamMost))));

// The factorisation's storage at the capacities, about 40 MB. panel holds
// [J_s f] block by block: block b occupies rows first[b]..first[b+1]-1 of the
// partition, stored column by column with the block's own row count as
// leading dimension, at panel + first[b] * (n + 1). Then each block's
// workspace, and the small triangle's: the trial steps' stacked diagonal,
// their solution, and the workspace of the pivoted QR's and the trial
// reductions' teams.
struct QrWork {
  double panel[static_cast<int64_t>(maxobs) * maxcol];
  alignas(64) double work[maxblk][lwork];
  double bdiag[static_cast<int64_t>(maxw) * maxcol];
  double c1[maxw];
  alignas(64) double teamwork[std::max(qrPivotedWork(maxw, pivotTeamMost), qrStackWork(maxcol, panelTeamMost))];
};

// One instance for each thread that factors, made at its first factorisation
// and kept until the thread ends: networks fitted at once on several threads
// each have their own. The pool's threads work in the caller's instance,
// which the job hands them.
QrWork& qrWork() { return threadInstance<QrWork>(); }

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

// The kernels on a team of the pool's threads: the pivoted QR from
// pivotTeamFrom columns on with up to pivotTeamMost members when at least
// pivotTeamLeast threads are there, else alone; stack with one for each
// block of qrBlock columns, up to panelTeamMost (one for a narrow one).
void teamPivoted(const QrKernels& ek, int32_t n, double* r, int32_t ldr, int32_t* ipvt, double* qtf, double* work) {
  TeamSync sync;
  const int32_t members = teamMembers(pivotTeamMost);
  sync.members = n >= pivotTeamFrom && members >= pivotTeamLeast ? members : 1;
  TeamCall call{&ek, &sync, n, n, r, ldr, nullptr, 0, ipvt, qtf, work};
  parallelTeam(sync.members, pivotMember, &call);
}

// Members a stack of nc columns can use: one for each of its column blocks,
// one when it is narrow.
int32_t stackMost(int32_t nc) { return nc <= qrNarrowMost ? 1 : (nc + qrBlock - 1) / qrBlock; }

void teamStack(const QrKernels& ek, int32_t n, int32_t nc, double* a, int32_t lda, double* b, int32_t ldb,
               double* work) {
  TeamSync sync;
  sync.members = teamMembers(std::min(stackMost(nc), panelTeamMost));
  TeamCall call{&ek, &sync, n, nc, a, lda, b, ldb, nullptr, nullptr, work};
  parallelTeam(sync.members, stackMember, &call);
}

// One factorisation.
struct Job {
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
// Called by every member of sync's team.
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
  teamSync(sync);
  job.ek->leaf(mb, nc, p, mb, job.w->work[b], qrTeam(member, sync));
}

// Combines the triangles of blocks b and b + stride (b = task * 2 * stride)
// into the triangle of [R_b; R_{b+stride}], left in block b. Called by every
// member of sync's team.
void combineOf(const Job& job, int32_t task, int32_t member, TeamSync* sync) {
  const int32_t b = task * 2 * job.stride;
  const int32_t c = b + job.stride;
  const int32_t nc = job.n + 1;
  job.ek->stack(nc, nc, blockpanel(job, b), rows(job, b), blockpanel(job, c), rows(job, c), job.w->work[b],
                qrTeam(member, sync));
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

// Runs the ntasks tasks at once, one a thread or, when they leave at least
// half the threads free, each on a team of up to most members (at most
// panelTeamMost): tasks that fill the threads do better each on one.
void runTeams(const Job& job, int32_t ntasks, int32_t most, TeamPart part) {
  TeamSync syncs[maxblk];
  TaskTeams tt{&job, part, 1, syncs};
  if (2 * ntasks <= threadCount()) tt.per = std::max(teamMembers(ntasks * std::min(most, panelTeamMost)) / ntasks, 1);
  if (tt.per > 1) {
    for (int32_t t = 0; t < ntasks; ++t) syncs[t].members = tt.per;
    parallelTeam(ntasks * tt.per, teamTask, &tt);
  } else {
    parallelBlocks(ntasks, singleTask, &tt);
  }
}

// Fewest rows of a block: at least 2 (n + 1), and enough (about 64k entries
// of J) that a block is worth a thread of its own. A pairwise combination
// runs mostly in unblocked code, at about half the cost of reducing a block
// of n + 1 rows: at 7000 x 441, 7 blocks and 6 combinations were faster than
// 15 blocks and 14 combinations on one, two and fifteen threads.
int32_t blockRows(int32_t n) { return std::max({2 * (n + 1), int32_t{128}, 65536 / n}); }

}  // namespace

int32_t lmQrBlocks(int32_t m, int32_t n) {
  RowBlocks rb;
  rowBlocks(m, blockRows(std::max(n, int32_t{1})), &rb);
  return rb.nblk;
}

void lmQrFactor(int32_t m, int32_t n, const double* fjac, int32_t ldfjac, const double* fscale, const double* f,
           double* r, int32_t ldr, int32_t* ipvt, double* qtf, double* acnorm) {
  QrWork& qw = qrWork();
  Job job{&eigenQrKernels(), &qw, m, n, ldfjac, fjac, fscale, f, {}, 0};
  rowBlocks(m, blockRows(n), &job.rb);
  // Only when m < 2 (n + 1) can a block be shorter than n + 1 rows: then there
  // is one block; when m = n its trapezoid has m rows and the missing last row
  // of the triangle is zero.
  // With threads to spare, the leaves and combinations have teams, of at
  // most one member for each of the kernel's column blocks.
  runTeams(job, job.rb.nblk, (n + qrLeafBlock) / qrLeafBlock, leafOf);
  for (job.stride = 1; job.stride < job.rb.nblk; job.stride *= 2) {
    const int32_t pairs = (job.rb.nblk - 1 - job.stride) / (2 * job.stride) + 1;
    runTeams(job, pairs, stackMost(n + 1), combineOf);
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
  teamPivoted(*job.ek, n, r, ldr, ipvt, qtf, qw.teamwork);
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
  teamStack(eigenQrKernels(), n, n + 1, s, lds, qw.bdiag, n, qw.teamwork);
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
