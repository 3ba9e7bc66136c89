// Derivatives of the network output with respect to each lagged input at one
// observation, from the activations that NETOUT has just produced there.
#pragma once

#include <cstdint>

namespace tarno {

// Row t (0-based) of deriv for the weights w and the activations act of
// observation t: for each lagged input m = 1..nv - 1 the sum over hidden
// units j of ((beta_j * a_j) * (1 - a_j)) * gamma_j,m+1, in increasing j.
void inputDerivs(int32_t t, const double* w, const double* act);

}  // namespace tarno
