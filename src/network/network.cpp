// Evaluation of the network: activation, output at one observation, the
// residual routine and the weight-count guard shared with the Jacobian.
#include "network/network.h"

#include <algorithm>
#include <cmath>

#include "core/isa_level.h"
#include "core/run_stop.h"
#include "network/activation_memo.h"
#include "pool/parallel_rows.h"
#include "records/record_writer.h"
#include "state/run_state.h"

namespace tarno {

double ACTIV(double s) {
  // exp(-s) would overflow below the cut-off; the activation is 0 there.
  if (s <= -88.0) return 0.0;
  return 1.0 / (1.0 + std::exp(-s));
}

// t: observation (0-based); w: nw weights of the current shape; act: receives
// the nq activations. Each pre-activation starts at 0.0 and adds its input
// terms in increasing input number.
void hiddenActivations(int32_t t, const double* w, double* act) {
  const int32_t nq = shape.nq;
  const int32_t nv = shape.nv;
  for (int32_t j = 1; j <= nq; ++j) {
    double s = 0.0;
    for (int32_t i = 1; i <= nv; ++i) s = s + ser.z[zpos(t, i)] * w[win(nq, nv, j, i)];
    act[apos(j)] = ACTIV(s);
  }
}

namespace {

// hiddenRows's loops, inlined into one kernel per instruction-set level: the
// same IEEE operations in the same order at every level (no contraction),
// in lanes of 2, 4 or 8 observations.
[[gnu::always_inline]] inline void hiddenBody(int32_t nq, int32_t nv, int32_t t0, int32_t nt, const double* w,
                                             double* act, int32_t lda) {
  double negs[actrows];
  double e[actrows];
  for (int32_t j = 1; j <= nq; ++j) {
    double* s = act + static_cast<int64_t>(apos(j)) * lda;
    for (int32_t k = 0; k < nt; ++k) s[k] = 0.0;
    for (int32_t i = 1; i <= nv; ++i) {
      const double wi = w[win(nq, nv, j, i)];
      const double* z = ser.z + zpos(t0, i);
      for (int32_t k = 0; k < nt; ++k) s[k] = s[k] + z[k] * wi;
    }
    for (int32_t k = 0; k < nt; ++k) negs[k] = -s[k];
    exactExp(nt, negs, e);
    // ACTIV with exp(-s) = e[k], the cut-off included.
    for (int32_t k = 0; k < nt; ++k) s[k] = s[k] <= -88.0 ? 0.0 : 1.0 / (1.0 + e[k]);
  }
}

using HiddenKernel = void (*)(int32_t nq, int32_t nv, int32_t t0, int32_t nt, const double* w, double* act,
                              int32_t lda);

void hiddenBase(int32_t nq, int32_t nv, int32_t t0, int32_t nt, const double* w, double* act, int32_t lda) {
  hiddenBody(nq, nv, t0, nt, w, act, lda);
}

#if defined(__x86_64__)
__attribute__((target("arch=x86-64-v3"))) void hiddenV3(int32_t nq, int32_t nv, int32_t t0, int32_t nt,
                                                        const double* w, double* act, int32_t lda) {
  hiddenBody(nq, nv, t0, nt, w, act, lda);
}

__attribute__((target("arch=x86-64-v4"))) void hiddenV4(int32_t nq, int32_t nv, int32_t t0, int32_t nt,
                                                        const double* w, double* act, int32_t lda) {
  hiddenBody(nq, nv, t0, nt, w, act, lda);
}
#endif

HiddenKernel chooseHidden() {
#if defined(__x86_64__)
  const IsaLevel level = isaLevel();
  if (level == IsaLevel::v4) return hiddenV4;
  if (level == IsaLevel::v3) return hiddenV3;
#endif
  return hiddenBase;
}

const HiddenKernel hiddenKernel = chooseHidden();

}  // namespace

void hiddenRows(int32_t nq, int32_t nv, int32_t t0, int32_t nt, const double* w, double* act, int32_t lda) {
  hiddenKernel(nq, nv, t0, nt, w, act, lda);
}

// The output starts at the bias and adds the hidden units in increasing j.
double NETOUT(int32_t t, const double* w, double* act) {
  hiddenActivations(t, w, act);
  double yhat = w[wbias()];
  for (int32_t j = 1; j <= shape.nq; ++j) yhat = yhat + w[wout(j)] * act[apos(j)];
  return yhat;
}

void checkWeightCount(const char* text, int32_t n) {
  const int32_t nq = shape.nq;
  const int32_t nv = shape.nv;
  const int32_t nbias = 1;  // output bias terms
  const int32_t count = nq + nbias + nq * nv;
  if (n == count && nq <= maxhid) return;
  RecordWriter::console().writeFree({Item(text), Item(n), Item(count), Item(nbias), Item(nq), Item(nv), Item(int32_t{0})});
  endRun(exitStop);
}

namespace {

// The weights, the residuals, the caller's shape values and, inside a
// MemoScope, the caller's memo of the activations (else null).
struct FcnJob {
  const double* x;
  double* f;
  int32_t nq, nv;
  double* memo;
};

// Residuals of observations t0..t1-1, with a scratch of the block's own or
// the rows of the memo: NETOUT's sums, in its order, for actrows
// observations at a time.
void fcnrows(int32_t t0, int32_t t1, void* ctx) {
  const FcnJob& job = *static_cast<const FcnJob*>(ctx);
  const double* x = job.x;
  const int32_t nq = job.nq;
  double scratch[maxhid * actrows];
  double yhat[actrows];
  const int32_t lda = job.memo != nullptr ? maxobs : actrows;
  for (int32_t b = t0; b < t1; b += actrows) {
    const int32_t nt = std::min(actrows, t1 - b);
    double* act = job.memo != nullptr ? job.memo + b : scratch;
    hiddenRows(nq, job.nv, b, nt, x, act, lda);
    for (int32_t k = 0; k < nt; ++k) yhat[k] = x[wbias()];
    for (int32_t j = 1; j <= nq; ++j) {
      const double* a = act + static_cast<int64_t>(apos(j)) * lda;
      for (int32_t k = 0; k < nt; ++k) yhat[k] = yhat[k] + x[wout(j)] * a[k];
    }
    for (int32_t k = 0; k < nt; ++k) job.f[b + k] = ser.y[b + k] - yhat[k];
  }
}

}  // namespace

// m: observations 0..m-1; n: length of x, which must be nw; x: weights;
// f: receives y_t - yhat_t. The observations are shared out in blocks over
// the threads; each residual is computed alone, so f never depends on them.
void NLSFCN(int32_t m, int32_t n, const double* x, double* f) {
  checkWeightCount(" Check NW in NLSFCN.FOR!", n);
  ActivationMemo& memo = activationMemo();
  memo.held = false;
  FcnJob job{x, f, shape.nq, shape.nv, memo.active ? memo.act : nullptr};
  parallelRows(m, n, fcnrows, &job);
  if (!memo.active) return;
  memo.m = m;
  memo.n = n;
  std::copy_n(x, n, memo.x);
  memo.held = true;
}

}  // namespace tarno
