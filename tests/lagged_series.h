// A series put into the run's globals as the data reader leaves it for a data
// file of lagged observations, with the shape of the network to fit.
#pragma once

#include <cstdint>

#include "network/network.h"
#include "run/run_state.h"

namespace tarno {

// x: the series, at least m + nlag values; observation t (0-based) gets the
// target x[t + nlag] and lagged input l = x[t + nlag - l], with the constant
// input 1.0. Sets ntobs = m, nlag, and the shape nv, nq, nw.
inline void setLaggedSeries(const double* x, int32_t m, int32_t nlag, int32_t nq) {
  ser.ntobs = rset.ntobs = m;
  rset.nlag = nlag;
  for (int32_t t = 0; t < m; ++t) {
    ser.y[t] = x[t + nlag];
    ser.z[zpos(t, 1)] = 1.0;
    for (int32_t l = 1; l <= nlag; ++l) ser.z[zpos(t, l + 1)] = x[t + nlag - l];
  }
  shape.nv = nlag + 1;
  shape.nq = nq;
  shape.nw = nq * shape.nv + nq + 1;
}

}  // namespace tarno
