// The Levenberg-Marquardt parameter of one trust-region step: Newton iteration
// on the secular equation |D x(par)| = delta, with safeguarding bounds.
#pragma once

#include <cstdint>

namespace tarno {

// Euclidean norm of x[0..n-1], summed in index order; free from overflow and
// underflow of the squares.
double lmNorm(int32_t n, const double* x);

// Given the pivoted triangle of the Jacobian (r, ldr, ipvt and qtf as from
// lmQrFactor), the scale factors diag (unknown order, all positive) and the trust
// radius delta > 0, finds par >= 0 and x with
//   x minimising || [J; sqrt(par) D] x - [f; 0] ||   (the step is -x),
// such that either par = 0 and |D x| <= 1.1 delta, or par > 0 and
// | |D x| - delta | <= 0.1 delta, or ten trial parameters have been tried.
// For par = 0 and a singular R, x is the Gauss-Newton solution with the
// components beyond the first zero pivot set to zero.
// par: in, the starting estimate (the previous step's); out, the parameter.
// Returns the number of trial parameters solved with lmSolve.
int32_t lmPar(int32_t n, const double* r, int32_t ldr, const int32_t* ipvt, const double* diag,
              const double* qtf, double delta, double* par, double* x);

}  // namespace tarno
