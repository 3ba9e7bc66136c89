// The trust-region Levenberg-Marquardt solver of the least-squares layer:
// Moré's iteration with every stopping test of the layer's settings.
#pragma once

#include <cstdint>

#include "numlib/nls_solver.h"

namespace tarno {

// The settings of one solve, as the layer's parameter vectors give them.
struct LmControl {
  int32_t mxiter;     // accepted steps (iterations)
  int32_t maxfcn;     // residual evaluations, the start's included (at least one trial is made)
  int32_t maxjac;     // Jacobian evaluations
  int32_t autoscale;  // 1: scale factors from the Jacobian's column norms, never decreasing
  double gradtl;      // scaled gradient: largest cosine between residuals and a Jacobian column
  double steptl;      // trust radius relative to the scaled point, after an accepted step
  double rftol;       // actual and predicted relative reduction of the sum of squares
  double aftol;       // half the sum of squares
  double falstl;      // trust radius relative to the scaled point, after a rejected step
  double stepmx;      // longest scaled step; 0 or below: 1000 max(|xscale x0|, |xscale|)
  double delta;       // first trust radius; 0 or below: the scaled Cauchy step's length
};

// How a solve ended.
enum class LmStop : int32_t {
  refused,     // fewer residuals than unknowns, none, or beyond the capacities: no evaluation
  gradient,    // scaled gradient at most gradtl
  step,        // trust radius at most steptl times |D x| after an accepted step
  relfunc,     // relative reductions at most rftol
  absfunc,     // half the sum of squares at most aftol
  falseconv,   // trust radius at most falstl times |D x| after a rejected step
  maxiter,     // mxiter accepted steps
  maxfcn,      // maxfcn residual evaluations
  maxjac,      // maxjac Jacobian evaluations made and another one needed
  maxsteps,    // five accepted steps in a row of length at least 0.99 stepmx
  noprogress,  // no further reduction possible at machine precision
};

// Counts of one solve; ssq is the sum of squares of the weighted residuals at
// the returned point.
struct LmResult {
  LmStop stop;
  int32_t iter;
  int32_t nfev;  // residual evaluations, the start's included
  int32_t njev;  // Jacobian evaluations of the iteration
  double ssq;
  double gnorm;  // scaled gradient at the last Jacobian evaluation; NaN when there was none
};

// The settings from the layer's parameter vectors ipar[6], rpar[7] (entries as
// nlsDefaults fills them). A limit of 0 or below takes 100 iterations, 400 residual
// and 400 Jacobian evaluations; a negative tolerance takes eps^(2/3) for
// GRADTL and STEPTL, max(eps^(2/3), 1e-20) for RFTOL, max(eps^2, 1e-40) for
// AFTOL and 100 eps for FALSTL.
void lmControl(const int32_t* ipar, const double* rpar, LmControl* ctl);

// Minimises half the sum of squares of fscale[t] * f_t(x) over the n unknowns.
// fcn, jac: the residual and Jacobian routines; m residuals, n unknowns;
// xguess: the start (read only); xscale: with autoscale, set to 1 at the start
// and holding the scale factors on return; otherwise the fixed scale factors
// (all positive); fscale: the residual weights; ctl: the settings;
// x: the best point reached; fvec: the residuals at x; fjac, ldfjac: the
// Jacobian storage handed to jac (only read here), on return the Jacobian at
// the last point where it was evaluated; res: how the solve ended (may be null).
// A problem with m < n, m < 1, m > maxobs, n > maxw or ldfjac < m is refused
// without an evaluation: x is the start and nothing else is written.
void lmDrive(NlsFcn fcn, NlsJac jac, int32_t m, int32_t n, const double* xguess, double* xscale,
            const double* fscale, const LmControl& ctl, double* x, double* fvec, double* fjac, int32_t ldfjac,
            LmResult* res);

}  // namespace tarno
