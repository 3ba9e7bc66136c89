// The chain rule through the logistic units: d yhat_t / d z_t,m+1 for every
// lagged input m, written into the run's derivative array.
#include "network/input_derivs.h"

#include "network/network.h"
#include "state/run_state.h"

namespace tarno {

void inputDerivs(int32_t t, const double* w, const double* act) {
  const int32_t nq = shape.nq;
  const int32_t nv = shape.nv;
  for (int32_t m = 1; m <= nv - 1; ++m) {
    double d = 0.0;
    for (int32_t j = 1; j <= nq; ++j) {
      const double a = act[apos(j)];
      d = d + ((w[wout(j)] * a) * (1.0 - a)) * w[win(nq, nv, j, m + 1)];
    }
    deriv[dpos(t, m)] = d;
  }
}

}  // namespace tarno
