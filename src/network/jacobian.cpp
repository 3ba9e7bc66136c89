// The analytic Jacobian of the residuals y_t - yhat_t with respect to the
// weights, recomputing the activations from the weights it is given.
#include "network/jacobian.h"

#include <algorithm>

#include "network/activation_memo.h"
#include "network/network.h"
#include "pool/parallel_rows.h"
#include "state/run_state.h"

namespace tarno {

namespace {

// The weights, the Jacobian storage, the caller's shape values and the
// caller's memo when it holds the activations at these weights (else null).
struct JacJob {
  const double* x;
  double* fjac;
  int64_t ld;
  int32_t nq, nv;
  const double* memo;
};

// Rows t0..t1-1 of the Jacobian, with the activations from the memo or
// computed into a scratch of the block's own, for actrows observations at a
// time; each entry as one row's formula gives it.
void jacrows(int32_t t0, int32_t t1, void* ctx) {
  const JacJob& job = *static_cast<const JacJob*>(ctx);
  const double* x = job.x;
  double* fjac = job.fjac;
  const int64_t ld = job.ld;
  const int32_t nq = job.nq;
  const int32_t nv = job.nv;
  double scratch[maxhid * actrows];
  double slope[actrows];
  const int32_t lda = job.memo != nullptr ? maxobs : actrows;
  for (int32_t b = t0; b < t1; b += actrows) {
    const int32_t nt = std::min(actrows, t1 - b);
    const double* act = job.memo != nullptr ? job.memo + b : scratch;
    if (job.memo == nullptr) hiddenRows(nq, nv, b, nt, x, scratch, actrows);
    double* col = fjac + wbias() * ld + b;
    for (int32_t k = 0; k < nt; ++k) col[k] = -1.0;
    for (int32_t j = 1; j <= nq; ++j) {
      const double* a = act + static_cast<int64_t>(apos(j)) * lda;
      col = fjac + wout(j) * ld + b;
      for (int32_t k = 0; k < nt; ++k) col[k] = -a[k];
    }
    for (int32_t j = 1; j <= nq; ++j) {
      const double* a = act + static_cast<int64_t>(apos(j)) * lda;
      const double beta = x[wout(j)];
      for (int32_t k = 0; k < nt; ++k) slope[k] = (beta * a[k]) * (1.0 - a[k]);
      for (int32_t i = 1; i <= nv; ++i) {
        const double* z = ser.z + zpos(b, i);
        col = fjac + win(nq, nv, j, i) * ld + b;
        for (int32_t k = 0; k < nt; ++k) col[k] = -(slope[k] * z[k]);
      }
    }
  }
}

}  // namespace

// Each entry is minus the derivative of the output: -1 for the bias, -a_j for
// output weight j, -(((beta_j * a_j) * (1 - a_j)) * z_ti) for input weight (j, i).
// The rows are shared out in blocks over the threads; each row is computed
// alone. Inside a MemoScope, the activations of the residuals at the same
// weights are reused: the same values.
void NLSJAC(int32_t m, int32_t n, const double* x, double* fjac, int32_t ldfjac) {
  checkWeightCount(" Check NW in NLSJAC.FOR!", n);
  const ActivationMemo& memo = activationMemo();
  JacJob job{x, fjac, ldfjac, shape.nq, shape.nv, memoHolds(memo, m, n, x) ? memo.act : nullptr};
  parallelRows(m, n, jacrows, &job);
}

}  // namespace tarno
