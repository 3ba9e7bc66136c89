// The least-squares layer over MINPACK's lmder, in the same call shape as
// DUNLSJ: kept as the comparator of the trust-region driver in tests and benchmarks.
#pragma once

#include <cstdint>

#include "numlib/nls_solver.h"

namespace tarno {

// Arguments and settings as DUNLSJ; the solve is lmder's, with the iteration,
// Jacobian and absolute-function tests added in its callback.
// fcn, jac: the residual and Jacobian routines; m residuals, n unknowns;
// xguess: the start; xscale: variable scaling (lmder's diag, in-out);
// fscale: residual scaling, a weight on each residual; ipar, rpar: the
// settings of nlsDefaults, filled here when ipar[0] is 0, read through
// lmControl (the same limits and default tolerances as the driver's); x: the
// best point reached; fvec: the weighted residuals at x; fjac, ldfjac: lmder's
// Jacobian storage, on return lmder's factored form. Fewer residuals than
// unknowns, no residual, or a problem larger than the workspaces is refused
// without an evaluation: x is the start.
void lmderSolve(NlsFcn fcn, NlsJac jac, int32_t m, int32_t n, const double* xguess, double* xscale,
            const double* fscale, int32_t* ipar, double* rpar, double* x, double* fvec, double* fjac,
            int32_t ldfjac);

}  // namespace tarno
