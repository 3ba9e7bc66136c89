// The network's residual and Jacobian routines behind counters, so that a
// benchmark or test can tell how many calls a fit made of each.
#pragma once

#include <cstdint>

#include "network/jacobian.h"
#include "network/network.h"

namespace tarno::test {

// Calls made through countedFcn and countedJac since the counters were last set to 0.
inline int64_t nfcn = 0;
inline int64_t njac = 0;

inline void countedFcn(int32_t m, int32_t n, const double* x, double* f) {
  ++nfcn;
  NLSFCN(m, n, x, f);
}

inline void countedJac(int32_t m, int32_t n, const double* x, double* fjac, int32_t ld) {
  ++njac;
  NLSJAC(m, n, x, fjac, ld);
}

}  // namespace tarno::test
