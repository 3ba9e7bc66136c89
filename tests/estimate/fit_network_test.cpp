// The fit of one network: a series with real structure fitted far below its
// variance, the refused fit that keeps the start, and a one-iteration fit.
#include "estimate/fit_network.h"

#include <gtest/gtest.h>

#include <vector>

#include "estimate/random_start.h"
#include "network/network.h"
#include "state/run_state.h"
#include "support/console.h"
#include "support/files.h"
#include "support/series.h"

namespace tarno {
namespace {

using test::setNetwork;

// ntobs observations of the Henon map x(t+1) = 1 - 1.4 x(t)^2 + 0.3 x(t-1),
// target x(t), lagged inputs x(t-1) and x(t-2), after a transient of 100.
void setHenon(int32_t ntobs, int32_t nq) {
  const std::vector<double> x = test::henonOrbit(ntobs + 2);
  std::vector<std::vector<double>> rows;
  std::vector<double> y;
  for (int32_t t = 0; t < ntobs; ++t) {
    rows.push_back({x[t + 1], x[t]});
    y.push_back(x[t + 2]);
  }
  setNetwork(nq, rows, y);
  rset.iseed = 12345;
  rset.parsw = 0;
  rset.maxit = 100;
  rset.tol = 1.0e-8f;
  for (double& s : xscale) s = 1.0;
  for (double& s : fscale) s = 1.0;
}

double mseAt(const double* w) {
  std::vector<double> f(ser.ntobs);
  NLSFCN(ser.ntobs, shape.nw, w, f.data());
  double s = 0.0;
  for (double e : f) s += e * e;
  return s / ser.ntobs;
}

double variance() {
  double mean = 0.0;
  for (int32_t t = 0; t < ser.ntobs; ++t) mean += ser.y[t];
  mean /= ser.ntobs;
  double s = 0.0;
  for (int32_t t = 0; t < ser.ntobs; ++t) s += (ser.y[t] - mean) * (ser.y[t] - mean);
  return s / ser.ntobs;
}

TEST(FitNetwork, HenonMapFittedFarBelowItsVariance) {
  setHenon(300, 4);
  RNDSTA();
  const double start = mseAt(wfit);
  FITNET();
  const double fitted = mseAt(wfit);
  EXPECT_LT(fitted, start);
  // The mean-only baseline's MSE is the variance of the targets.
  EXPECT_LT(fitted, 1e-3 * variance());
}

TEST(FitNetwork, FewerObservationsThanWeightsKeepsTheStart) {
  setHenon(40, 13);  // nw = 13 * 3 + 13 + 1 = 53 > 40
  RNDSTA();
  const std::vector<double> start(wfit, wfit + shape.nw);
  FITNET();
  EXPECT_EQ(std::vector<double>(wfit, wfit + shape.nw), start);
}

TEST(FitNetwork, OneIterationGoesNoFurtherThanOneStep) {
  setHenon(300, 2);
  RNDSTA();
  const double start = mseAt(wfit);
  rset.maxit = 1;
  FITNET();
  const double one = mseAt(wfit);
  EXPECT_LE(one, start);
  rset.maxit = 100;
  RNDSTA();
  FITNET();
  EXPECT_LT(mseAt(wfit), one);
}

}  // namespace
}  // namespace tarno
