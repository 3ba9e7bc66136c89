// The network: weight order of a WeightVector, the logistic activation with its
// cut-off, the output at one observation, and the residual routine.
#pragma once

#include <cstdint>

namespace tarno {

// WeightVector positions, 0-based, for hidden unit j = 1..nq and input i = 1..nv
// numbered as in the weight table (input 1 the constant).
// ... (index helpers defined by the network code)

double ACTIV(double s);

// Output of the network with weights w at observation t (0-based); fills
// act[0..nq-1] with the activations of the hidden units.
double NETOUT(int32_t t, const double* w, double* act);

// Residuals f[t] = y_t - NETOUT(t, x) for the m observations; stops the run
// when n is not the weight count of the current shape.
void NLSFCN(int32_t m, int32_t n, const double* x, double* f);

}  // namespace tarno
