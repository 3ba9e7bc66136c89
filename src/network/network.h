// The network: weight order of a WeightVector, the logistic activation with its
// cut-off, the output at one observation, and the residual routine.
#pragma once

#include <cstdint>

#include "core/capacity.h"
#include "network/exact_exp.h"

namespace tarno {

// WeightVector positions, 0-based, for hidden unit j = 1..nq and input i = 1..nv
// numbered as in the weight table (input 1 the constant). These three helpers
// are the one place where the table's 1-based numbering becomes a C++ index:
// position 0 holds the output bias, positions 1..nq the output weights, then
// one block of nv input weights per hidden unit, in hidden-unit order.
constexpr int32_t wbias() { return 0; }
constexpr int32_t wout(int32_t j) { return j; }
constexpr int32_t win(int32_t nq, int32_t nv, int32_t j, int32_t i) { return nq + (j - 1) * nv + i; }

// Position of hidden unit j = 1..nq in an activation scratch.
constexpr int32_t apos(int32_t j) { return j - 1; }

// Logistic activation 1 / (1 + exp(-s)); exactly 0.0 for s <= -88.0.
double ACTIV(double s);

// Activations of the nq hidden units at observation t (0-based) for the
// weights w: act[apos(j)] for unit j.
void hiddenActivations(int32_t t, const double* w, double* act);

// Observations of one block of activations.
constexpr int32_t actrows = expchunk;

// Activations of the nq hidden units (nv inputs; the shape values, passed
// because the pool's threads run this for a caller's network) at the nt
// observations t0..t0+nt-1 (1 <= nt <= actrows) for the weights w:
// act[apos(j) * lda + k] (lda >= nt) for unit
// j at observation t0 + k, bit for bit what hiddenActivations gives at each of
// them. The observations run in vector lanes, each with the operations of
// hiddenActivations in its order; the exponentials come from exactExp.
void hiddenRows(int32_t nq, int32_t nv, int32_t t0, int32_t nt, const double* w, double* act, int32_t lda);

// Output of the network with weights w at observation t (0-based); fills
// act[0..nq-1] with the activations of the hidden units.
double NETOUT(int32_t t, const double* w, double* act);

// Residuals f[t] = y_t - NETOUT(t, x) for the m observations; stops the run
// when n is not the weight count of the current shape. Inside a MemoScope
// the activations are kept in the thread's memo for the Jacobian at x.
void NLSFCN(int32_t m, int32_t n, const double* x, double* f);

// The weight-count guard of the residual and Jacobian routines: writes the
// console record naming the routine and stops the run when n is not
// nq + 1 + nq * nv, or when the shape has more hidden units than an
// activation scratch holds.
void checkWeightCount(const char* text, int32_t n);

}  // namespace tarno
