// MINPACK's lmder under the layer's call shape, with the stopping tests lmder
// lacks counted in its callback; the comparator of the trust-region driver.
#include "support/nls_lmder.h"

#include <cmath>
#include <cminpack.h>

#include "core/capacity.h"
#include "numlib/lm_driver.h"

namespace tarno {

namespace {

// lmder's initial step bound: factor times the scaled length of the start
// (the factor itself when the start is 0). Measured on networks fitted from
// the random search's starts (Henon map with 2 and 5 lags, a noisy nonlinear
// autoregression with 5 lags; 4 to 8 hidden units, 20 seeds each), factors of
// 100, 1000 and 10000 differ by at most 0.2 in the mean log10 MSE, each of
// them ahead on some fits and none throughout; 100, MINPACK's recommended
// value, is kept, as the bound that keeps the first step nearest the start.
constexpr double stepfactor = 100.0;

// Settings of one solve and the counts kept by the callback.
struct Solve {
  NlsFcn fcn;
  NlsJac jac;
  const double* fscale;
  int32_t mxiter;
  int32_t maxjac;
  double aftol;
  int32_t njac;  // Jacobians made so far
};

Solve solve;

// lmder's workspaces, at the capacities of the system.
int ipvt[maxw];
double qtf[maxw];
double wa1[maxw];
double wa2[maxw];
double wa3[maxw];
double wa4[maxobs];

// lmder's callback: iflag 1 asks for the residuals at x, iflag 2 for the
// Jacobian at x, which is then a newly accepted point with its residuals in
// fvec. Before a Jacobian the iteration, Jacobian and absolute-function
// tests are made; a negative return ends lmder with x at that point.
// Rows are weighted by fscale.
int callback(void*, int m, int n, const double* x, double* fvec, double* fjac, int ldfjac, int iflag) {
  if (iflag == 1) {
    solve.fcn(m, n, x, fvec);
    for (int t = 0; t < m; ++t) fvec[t] = solve.fscale[t] * fvec[t];
    return 0;
  }
  if (iflag != 2) return 0;
  // lmder asks for a Jacobian at the start and after each accepted step, so
  // the Jacobians made so far are also the iterations made so far.
  if (solve.njac >= solve.mxiter || solve.njac >= solve.maxjac) return -1;
  double sumsq = 0.0;
  for (int t = 0; t < m; ++t) sumsq = sumsq + fvec[t] * fvec[t];
  if (0.5 * sumsq <= solve.aftol) return -1;
  solve.jac(m, n, x, fjac, ldfjac);
  ++solve.njac;
  for (int k = 0; k < n; ++k) {
    double* col = fjac + static_cast<int64_t>(k) * ldfjac;
    for (int t = 0; t < m; ++t) col[t] = solve.fscale[t] * col[t];
  }
  return 0;
}

}  // namespace

// How each setting reaches lmder (the settings as lmControl decodes them):
//   FDIGIT  no counterpart: the residuals are taken as exact to machine precision.
//   MXITER  counted here: a Jacobian request after MXITER accepted steps ends the solve.
//   MAXFCN  lmder's maxfev, evaluations counting the start's (lmder makes at least one trial).
//   MAXJAC  counted here: a Jacobian request beyond MAXJAC ends the solve.
//   scaling flag 1: lmder's mode 1, scale factors from the Jacobian's column norms
//           kept in xscale; otherwise mode 2 with xscale as given.
//   GRADTL  lmder's gtol (cosine of the angle between residuals and Jacobian columns).
//   STEPTL  lmder's xtol (relative change of the scaled point).
//   RFTOL   lmder's ftol (actual and predicted relative reduction of the sum of squares).
//   AFTOL   tested here: half the sum of squares at an accepted point at most AFTOL ends the solve.
//   FALSTL  no counterpart: lmder's own stalling tests at machine precision stand for it.
//   STEPMX, DELTA  lmder's initial step bound, factor times the scaled start's length.
void lmderSolve(NlsFcn fcn, NlsJac jac, int32_t m, int32_t n, const double* xguess,
            double* xscale, const double* fscale, int32_t* ipar, double* rpar,
            double* x, double* fvec, double* fjac, int32_t ldfjac) {
  if (ipar[0] == 0) nlsDefaults(ipar, rpar);
  for (int32_t k = 0; k < n; ++k) x[k] = xguess[k];
  if (m < 1 || m < n || n < 1 || m > maxobs || n > maxw || ldfjac < m) return;

  LmControl ctl;
  lmControl(ipar, rpar, &ctl);
  solve = Solve{fcn, jac, fscale, ctl.mxiter, ctl.maxjac, ctl.aftol, 0};
  int nfev = 0;
  int njev = 0;
  lmder(callback, nullptr, m, n, x, fvec, fjac, ldfjac, ctl.rftol, ctl.steptl, ctl.gradtl, ctl.maxfcn, xscale,
        ctl.autoscale == 1 ? 1 : 2,
        stepfactor, 0, &nfev, &njev, ipvt, qtf, wa1, wa2, wa3, wa4);
}

}  // namespace tarno
