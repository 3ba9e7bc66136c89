// The analytic Jacobian of the residuals y_t - yhat_t with respect to the
// weights, recomputing the activations from the weights it is given.
#include "network/jacobian.h"

#include "network/network.h"
#include "run/run_state.h"

namespace tarno {

// m: rows, one per observation 0..m-1; n: columns, which must be nw; x: weights;
// fjac: column k of the weight order at fjac[k * ldfjac], rows 0..m-1 written.
// Each entry is minus the derivative of the output: -1 for the bias, -a_j for
// output weight j, -(((beta_j * a_j) * (1 - a_j)) * z_ti) for input weight (j, i).
void NLSJAC(int32_t m, int32_t n, const double* x, double* fjac, int32_t ldfjac) {
  static double act[maxhid];
  CHKNW(" Check NW in NLSJAC.FOR!", n);
  const int32_t nq = shape.nq;
  const int32_t nv = shape.nv;
  const int64_t ld = ldfjac;
  for (int32_t t = 0; t < m; ++t) {
    HIDACT(t, x, act);
    fjac[wbias() * ld + t] = -1.0;
    for (int32_t j = 1; j <= nq; ++j) fjac[wout(j) * ld + t] = -act[apos(j)];
    for (int32_t j = 1; j <= nq; ++j) {
      const double a = act[apos(j)];
      const double slope = (x[wout(j)] * a) * (1.0 - a);
      for (int32_t i = 1; i <= nv; ++i) fjac[win(nq, nv, j, i) * ld + t] = -(slope * ser.z[zpos(t, i)]);
    }
  }
}

}  // namespace tarno
