// The least-squares layer: the numerical library's call shape (ERSET, nlsDefaults,
// DUNLSJ) over the trust-region Levenberg-Marquardt driver of lm_driver.cpp.
#include "numlib/nls_solver.h"

#include <cmath>

#include "numlib/lm_driver.h"

namespace tarno {

namespace {

thread_local LmResult lastres{LmStop::refused, 0, 0, 0, 0.0, 0.0};  // the calling thread's last solve

}  // namespace

const LmResult& lastSolve() { return lastres; }

// The layer never prints and never stops the run whatever the settings, so
// the error-handling settings are accepted and have nothing to change.
void ERSET(int32_t, int32_t, int32_t) {}

// ipar: initialisation flag, FDIGIT, MXITER, MAXFCN, MAXJAC, scaling flag.
// rpar: GRADTL, STEPTL, RFTOL, AFTOL, FALSTL, STEPMX, DELTA.
void nlsDefaults(int32_t* ipar, double* rpar) {
  if (ipar[0] != 0) return;
  const double eps13 = std::cbrt(macheps);
  const double eps23 = eps13 * eps13;
  ipar[0] = 1;
  ipar[1] = static_cast<int32_t>(0.1 - std::log10(macheps));
  ipar[2] = 100;
  ipar[3] = 400;
  ipar[4] = 100;
  ipar[5] = 1;
  rpar[0] = eps13;
  rpar[1] = eps23;
  rpar[2] = std::fmax(eps23, 1.0e-20);
  rpar[3] = std::fmax(macheps * macheps, 1.0e-40);
  rpar[4] = 100.0 * macheps;
  rpar[5] = -999.0;
  rpar[6] = -999.0;
}

// fcn, jac: the residual and Jacobian routines; m residuals, n unknowns;
// xguess: the start; xscale: variable scaling (in-out); fscale: residual
// scaling, a weight on each residual; ipar, rpar: the settings of nlsDefaults,
// filled here when ipar[0] is 0; x: the best point reached; fvec: the
// residuals at x; fjac, ldfjac: the Jacobian storage, on return the Jacobian at
// the last point where it was evaluated.
//
// Every setting is a test of the driver (lmControl, lmDrive):
//   FDIGIT  not used: the residuals are taken as exact to machine precision.
//   MXITER  accepted steps; MAXFCN residual evaluations, the start's included;
//   MAXJAC  Jacobian evaluations.
//   scaling flag 1: scale factors from the Jacobian's column norms, never
//           decreasing, kept in xscale; otherwise xscale as given.
//   GRADTL  largest cosine between the residuals and a Jacobian column.
//   STEPTL  trust radius relative to the scaled point after an accepted step.
//   RFTOL   actual and predicted relative reduction of the sum of squares.
//   AFTOL   half the sum of squares.
//   FALSTL  trust radius relative to the scaled point after a rejected step.
//   STEPMX  longest scaled step (default 1000 max(|xscale x0|, |xscale|));
//           five accepted steps of that length in a row end the solve.
//   DELTA   first trust radius (default the scaled Cauchy step's length).
// A limit of 0 or below takes 100 iterations, 400 residual and 400 Jacobian
// evaluations; a negative tolerance takes macheps^(2/3) for GRADTL and STEPTL,
// max(macheps^(2/3), 1e-20) for RFTOL, max(macheps^2, 1e-40) for AFTOL, 100 macheps for FALSTL.
// Fewer residuals than unknowns, no residual, or a problem larger than the
// workspaces is refused without an evaluation: x is the start.
void DUNLSJ(NlsFcn fcn, NlsJac jac, int32_t m, int32_t n, const double* xguess,
            double* xscale, const double* fscale, int32_t* ipar, double* rpar,
            double* x, double* fvec, double* fjac, int32_t ldfjac) {
  if (ipar[0] == 0) nlsDefaults(ipar, rpar);
  LmControl ctl;
  lmControl(ipar, rpar, &ctl);
  lmDrive(fcn, jac, m, n, xguess, xscale, fscale, ctl, x, fvec, fjac, ldfjac, &lastres);
}

}  // namespace tarno
