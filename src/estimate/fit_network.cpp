// The least-squares fit of the current network from the kept starting weights,
// through the least-squares layer with the run's scaling vectors.
#include "estimate/fit_network.h"

#include "core/thread_instance.h"
#include "network/activation_memo.h"
#include "network/jacobian.h"
#include "network/network.h"
#include "numlib/nls_solver.h"
#include "state/run_state.h"

namespace tarno {

namespace {

// The fit's storage at the capacities, 24.8 MB.
struct FitWork {
  double wstart[maxw];                               // the solver's starting vector, a copy of wfit
  double fvec[maxobs];                               // residuals at the solution (not read)
  double fjac[static_cast<int64_t>(maxobs) * maxw];  // the solver's Jacobian storage (not read)
};
// One instance for each thread that fits, made at its first use and kept
// until the thread ends: networks fitted at once each have their own.
FitWork& fitWork() { return threadInstance<FitWork>(); }

}  // namespace

// Every iteration limit is maxit and every tolerance is tol (widened from 4
// bytes); the other settings keep the defaults.
void FITNET() {
  FitWork& fw = fitWork();
  const int32_t nw = shape.nw;
  int32_t ipar[6];
  double rpar[7];
  for (int32_t i = 0; i < nw; ++i) fw.wstart[i] = wfit[i];
  ipar[0] = 0;
  nlsDefaults(ipar, rpar);
  for (int32_t k = 2; k <= 4; ++k) ipar[k] = rset.maxit;
  const double tol = static_cast<double>(rset.tol);
  for (int32_t k = 0; k <= 4; ++k) rpar[k] = tol;
  const MemoScope memo;  // the Jacobian reuses the activations of the residuals at its weights
  DUNLSJ(NLSFCN, NLSJAC, ser.ntobs, nw, fw.wstart, xscale, fscale, ipar, rpar, wfit, fw.fvec, fw.fjac, maxobs);
}

}  // namespace tarno
