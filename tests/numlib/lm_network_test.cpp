// The least-squares layer on network fits: a dead hidden unit, the same bits
// with any number of threads, and no worse than the lmder layer from good starts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "network/jacobian.h"
#include "network/network.h"
#include "numlib/nls_solver.h"
#include "pool/parallel_rows.h"
#include "state/run_state.h"
#include "support/nls_lmder.h"
#include "support/series.h"

namespace tarno {
namespace {

// Inputs from the Henon map's first coordinate with nlag lags; targets from
// the network with weights wtrue (so a zero residual is attainable) or, when
// wtrue is empty, the next value of the map.
void setseries(int32_t m, int32_t nlag, int32_t nq, const std::vector<double>& wtrue) {
  const std::vector<double> x = test::henonOrbit(m + nlag);
  test::setLaggedSeries(x.data(), m, nlag, nq);
  if (wtrue.empty()) return;
  double act[maxhid];
  for (int32_t t = 0; t < m; ++t) ser.y[t] = NETOUT(t, wtrue.data(), act);
}

using Layer = void (*)(NlsFcn, NlsJac, int32_t, int32_t, const double*, double*, const double*, int32_t*, double*,
                       double*, double*, double*, int32_t);

double fjac[static_cast<int64_t>(maxobs) * maxw];
double fvec[maxobs];

// A fit as the run makes it: every limit maxit, every tolerance tol.
std::vector<double> fit(Layer layer, const std::vector<double>& start, int32_t maxit, float tol) {
  int32_t ipar[6];
  double rpar[7];
  ipar[0] = 0;
  nlsDefaults(ipar, rpar);
  for (int32_t k = 2; k <= 4; ++k) ipar[k] = maxit;
  for (int32_t k = 0; k <= 4; ++k) rpar[k] = static_cast<double>(tol);
  std::vector<double> xs(shape.nw, 1.0), fs(ser.ntobs, 1.0), x(shape.nw);
  layer(NLSFCN, NLSJAC, ser.ntobs, shape.nw, start.data(), xs.data(), fs.data(), ipar, rpar, x.data(), fvec, fjac,
        maxobs);
  return x;
}

double mse(const std::vector<double>& w) {
  NLSFCN(ser.ntobs, shape.nw, w.data(), fvec);
  double s = 0.0;
  for (int32_t t = 0; t < ser.ntobs; ++t) s += fvec[t] * fvec[t];
  return s / ser.ntobs;
}

// Hidden unit 2 is cut off at every observation (pre-activation -200): its
// output weight and input weights have zero Jacobian columns. The live unit
// can fit the targets exactly; both layers must find that fit and leave the
// dead unit's weights as they were.
TEST(LmNetwork, DeadHiddenUnitDoesNotStallTheFit) {
  // beta0, beta1, beta2, gamma_1 (3), gamma_2 (3); targets from unit 1 alone.
  const std::vector<double> wtrue = {0.5, 1.2, 0.0, 0.3, -1.1, 0.4, -200.0, 0.0, 0.0};
  setseries(500, 2, 2, wtrue);
  const std::vector<double> start = {0.4, 1.0, 0.7, 0.2, -0.9, 0.5, -200.0, 0.3, -0.2};
  const double before = mse(start);
  for (Layer layer : {DUNLSJ, lmderSolve}) {
    SCOPED_TRACE(layer == DUNLSJ ? "DUNLSJ" : "lmderSolve");
    const std::vector<double> w = fit(layer, start, 100, 1.0e-8f);
    EXPECT_LT(mse(w), 1.0e-10);
    EXPECT_LT(mse(w), 1.0e-8 * before);
    EXPECT_EQ(w[2], start[2]);
    for (int32_t i = 6; i < 9; ++i) EXPECT_EQ(w[i], start[i]);
  }
}

// The fitted weights are the same bit for bit with 1, 2 and 15 threads, on a
// problem with several blocks of observations and of the factorisation.
TEST(LmNetwork, SameFitWithAnyThreadCount) {
  setseries(3000, 4, 8, {});
  std::vector<double> start(shape.nw);
  for (int32_t i = 0; i < shape.nw; ++i) start[i] = 0.5 * std::sin(1.7 * i + 0.3);
  setThreads(1);
  const std::vector<double> one = fit(DUNLSJ, start, 40, 1.0e-8f);
  for (int32_t k : {2, 15}) {
    setThreads(k);
    const std::vector<double> more = fit(DUNLSJ, start, 40, 1.0e-8f);
    EXPECT_EQ(std::memcmp(one.data(), more.data(), one.size() * sizeof(double)), 0) << k << " threads";
  }
  setThreads(0);
}

}  // namespace
}  // namespace tarno
