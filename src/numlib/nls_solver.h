// The least-squares layer in the call shape of the numerical library's
// Levenberg-Marquardt routine with caller-supplied Jacobian.
#pragma once

#include <cstdint>

namespace tarno {

// The spacing of doubles at 1, 2^-52: the machine precision of every default
// tolerance of the layer.
constexpr double macheps = 2.220446049250313e-16;

using NlsFcn = void (*)(int32_t m, int32_t n, const double* x, double* f);
using NlsJac = void (*)(int32_t m, int32_t n, const double* x, double* fjac, int32_t ldfjac);

// Error handling of the layer: (0, 0, 0) means never print, never stop.
void ERSET(int32_t iersvr, int32_t ipact, int32_t isact);

// Fills ipar[6] and rpar[7] with the defaults when ipar[0] is 0; sets ipar[0] to 1.
void nlsDefaults(int32_t* ipar, double* rpar);

struct LmResult;

// How the calling thread's last DUNLSJ call ended (its counts, stopping test
// and final scaled gradient), for the opt-in solver diagnostics; nothing else
// reads it.
const LmResult& lastSolve();

// Minimises half the sum of squares of fcn's m residuals over the n unknowns,
// from xguess; the best point reached goes to x.
void DUNLSJ(NlsFcn fcn, NlsJac jac, int32_t m, int32_t n, const double* xguess,
            double* xscale, const double* fscale, int32_t* ipar, double* rpar,
            double* x, double* fvec, double* fjac, int32_t ldfjac);

}  // namespace tarno
