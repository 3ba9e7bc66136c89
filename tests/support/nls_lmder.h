// The least-squares layer over MINPACK's lmder, in the same call shape as
// DUNLSJ: kept as the comparator of the trust-region driver in tests and benchmarks.
#pragma once

#include <cstdint>

#include "numlib/nls_solver.h"

namespace tarno {

// Arguments and settings as DUNLSJ; the solve is lmder's, with the iteration,
// Jacobian and absolute-function tests added in its callback.
void lmderSolve(NlsFcn fcn, NlsJac jac, int32_t m, int32_t n, const double* xguess, double* xscale,
            const double* fscale, int32_t* ipar, double* rpar, double* x, double* fvec, double* fjac,
            int32_t ldfjac);

}  // namespace tarno
