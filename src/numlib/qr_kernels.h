// The factorisation kernels (narrow ones of our own, blocked ones on Eigen) for
// each instruction-set level: a private shared library, one copy a level.
#pragma once

#include <cstdint>

namespace tarno {

// Panel width of the blocked reductions, and the columns of one member's
// blocks in stack and in leaf.
constexpr int32_t qrPanel = 32;
constexpr int32_t qrBlock = 2 * qrPanel;
constexpr int32_t qrLeafBlock = 4 * qrPanel;

// Columns up to which leaf and stack run on member 0 alone, in the narrow
// kernels' fixed order of operations (the other members return at once), and
// pivoted sums in that order too: the same bits at every level.
constexpr int32_t qrNarrowMost = 128;

// Doubles of the workspace that the members of pivoted share, for n columns:
// the columns and each member's data start on cache lines of their own
// (8 doubles) when the workspace does.
constexpr int64_t qrLine(int64_t k) { return (k + 7) / 8 * 8; }
constexpr int64_t qrPivotedWork(int32_t n, int32_t members) {
  return qrLine(n) * (n + 1) + members * (16 + 3 * qrLine(n));
}
// Doubles of the workspace that the members of leaf and of stack share, for
// nc columns: a part for each panel, then one for each member, so that
// member k's part starts at qrLeafWork(nc, k) (qrStackWork(nc, k)).
constexpr int64_t qrLeafPanelWork = qrLine(qrPanel * (qrPanel + 1));
constexpr int64_t qrStackPanelWork = qrLine(qrPanel * (qrPanel + 2));
constexpr int64_t qrLeafWork(int32_t nc, int32_t members) {
  return (nc + qrPanel - 1) / qrPanel * qrLeafPanelWork + members * qrLine(2 * qrPanel * qrLeafBlock);
}
constexpr int64_t qrStackWork(int32_t nc, int32_t members) {
  return (nc + qrPanel - 1) / qrPanel * qrStackPanelWork + members * qrLine(2 * qrPanel * qrBlock);
}

// The members of a team that make one kernel call together, each on a thread
// of its own, and how they wait for one another: sync(ctx) returns once
// every member has called it as often; post(ctx, k) says that step k is
// done, and await(ctx, k) returns once it is.
struct QrTeam {
  int32_t member;   // 0..members-1
  int32_t members;
  void* ctx;
  void (*sync)(void* ctx);
  void (*post)(void* ctx, int32_t k);
  void (*await)(void* ctx, int32_t k);
};

// The kernels, column-major with explicit leading dimensions. Each call runs
// on the calling thread, works in its arguments and workspace alone, and
// gives the same bits on every call with the same arguments and the same
// library (the bits differ between instruction-set levels). Eigen's products
// take their packing buffers from the stack or, for large blocks, the heap:
// a few per call, never per observation.
struct QrKernels {
  // Blocked Householder QR in place of the m x nc matrix a (m >= 1): on return
  // the upper triangle of its first min(m, nc) rows is R (a trapezoid when
  // m < nc) with zeros below the diagonal; the rows below are overwritten.
  // Up to qrNarrowMost columns, narrowLeaf on member 0. Wider, the reflectors
  // are made in panels of qrPanel columns (by narrowPanel) and applied to
  // blocks of qrLeafBlock columns. Made by every member of team with the same
  // arguments: block j belongs to member j mod members, and the panels and
  // their updates are the same whoever makes them.
  // work: qrLeafWork(nc, team.members), the same for every member.
  void (*leaf)(int32_t m, int32_t nc, double* a, int32_t lda, double* work, const QrTeam& team);

  // QR of the stacked [A; B] of two n x nc matrices whose first n columns are
  // upper triangular (n <= nc): on return A holds the triangle R of the first
  // n columns and the transformed last nc - n columns, and B is overwritten.
  // The reflectors keep the structure: reflector k touches row k of A and
  // rows 0..k of B only. Up to qrNarrowMost columns, narrowStack on member 0;
  // wider, they are made in panels of qrPanel columns (by narrowStackReduce)
  // and applied to blocks of qrBlock columns. Made by every member of team with the same
  // arguments: block j belongs to member j mod members, and the panels and
  // their updates are the same whoever makes them.
  // work: qrStackWork(nc, team.members), the same for every member.
  void (*stack)(int32_t n, int32_t nc, double* a, int32_t lda, double* b, int32_t ldb, double* work,
                const QrTeam& team);

  // Householder QR with column pivoting of the n x n matrix r: R P = Q2 R2,
  // where step k takes the column of the largest remaining norm (the lowest
  // column of R on a tie), so that |R2(j,j)| does not increase in j. On
  // return r holds R2 (zero below the diagonal), jpvt[j] the 0-based column
  // of R that P moves to column j, and qtf (n) is replaced by Q2^T qtf.
  // Made by every member of team with the same arguments; the columns of R
  // are shared out among them, and each step's reflector and pivot are the
  // same on every member, so the bits do not depend on team.members.
  // work: qrPivotedWork(n, team.members), the same for every member.
  void (*pivoted)(int32_t n, double* r, int32_t ldr, int32_t* jpvt, double* qtf, double* work, const QrTeam& team);
};

}  // namespace tarno

// The library's one entry point: its kernels, built for the level it was
// compiled for, and that level's name ("x86-64", "x86-64-v3", "x86-64-v4", or
// "generic" on other processors).
extern "C" __attribute__((visibility("default"))) const tarno::QrKernels* tarnoQrKernels(const char** level);
