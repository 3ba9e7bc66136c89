// The analytic Jacobian: fixed entries, the cut-off, the leading dimension,
// agreement with central differences of the network output, and the guard.
#include "network/jacobian.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "network/network.h"
#include "state/run_state.h"
#include "support/console.h"
#include "support/files.h"
#include "support/series.h"

namespace tarno {
namespace {

using test::consoleToStderr;
using test::i12;
using test::setNetwork;

TEST(Jacobian, RowAtPreActivationZero) {
  // nv = 2, nq = 1, z_t2 = 0.5, gamma = (-1, 2): pre-activation 0, a = 0.5.
  setNetwork(1, {{0.5}});
  const double beta1 = 3.0;
  const double x[4] = {0.7, beta1, -1.0, 2.0};
  double fjac[4];
  NLSJAC(1, 4, x, fjac, 1);
  EXPECT_EQ(fjac[0], -1.0);
  EXPECT_EQ(fjac[1], -0.5);
  EXPECT_EQ(fjac[2], -0.25 * beta1);
  EXPECT_EQ(fjac[3], -0.25 * beta1 * 0.5);
}

TEST(Jacobian, UnitAtTheCutOffContributesZeros) {
  // Unit 1 has pre-activation -88 - 2 * 1 = -90 at t = 0 and -88 at t = 1;
  // unit 2 stays active, so its columns are not zero.
  setNetwork(2, {{1.0}, {0.0}});
  const double x[7] = {0.1, 1.5, -0.5, -88.0, -2.0, 0.3, 0.4};
  double fjac[14];
  NLSJAC(2, 7, x, fjac, 2);
  for (int32_t t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(fjac[0 * 2 + t], -1.0);
    EXPECT_EQ(fjac[wout(1) * 2 + t], 0.0);
    EXPECT_EQ(fjac[win(2, 2, 1, 1) * 2 + t], 0.0);
    EXPECT_EQ(fjac[win(2, 2, 1, 2) * 2 + t], 0.0);
    EXPECT_LT(fjac[wout(2) * 2 + t], 0.0);
  }
}

TEST(Jacobian, WritesOnlyRowsOneToMOfEachColumn) {
  setNetwork(1, {{0.2}, {0.4}});
  const double x[4] = {0.1, 0.2, 0.3, 0.4};
  const int32_t ld = 5;
  double fjac[4 * ld];
  for (double& v : fjac) v = 99.0;
  NLSJAC(2, 4, x, fjac, ld);
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_NE(fjac[k * ld + 0], 99.0);
    EXPECT_NE(fjac[k * ld + 1], 99.0);
    for (int32_t t = 2; t < ld; ++t) EXPECT_EQ(fjac[k * ld + t], 99.0);
  }
}

TEST(Jacobian, AgreesWithCentralDifferencesOfTheOutput) {
  // nv = 4, nq = 3, nw = 16, over 12 observations with inputs and weights of
  // order 1. Step h = 1e-6 (1 + |w_k|): the difference quotient carries a
  // rounding error of about 1e-16 |yhat| / h and a truncation error of about
  // h^2, so 1e-8 (1 + |entry|) is an honest bound.
  std::vector<std::vector<double>> rows;
  for (int32_t t = 0; t < 12; ++t) rows.push_back({std::sin(1.0 + t), std::cos(2.0 * t), 0.1 * t - 0.5});
  setNetwork(3, rows);
  const int32_t nw = shape.nw;
  ASSERT_EQ(nw, 16);
  double x[16];
  for (int32_t k = 0; k < nw; ++k) x[k] = 0.9 * std::sin(3.0 * k + 1.0);
  const int32_t m = 12;
  double fjac[12 * 16];
  NLSJAC(m, nw, x, fjac, m);
  double act[3];
  for (int32_t k = 0; k < nw; ++k) {
    const double h = 1e-6 * (1.0 + std::fabs(x[k]));
    double xp[16], xm[16];
    for (int32_t i = 0; i < nw; ++i) xp[i] = xm[i] = x[i];
    xp[k] += h;
    xm[k] -= h;
    for (int32_t t = 0; t < m; ++t) {
      const double central = (NETOUT(t, xp, act) - NETOUT(t, xm, act)) / (2.0 * h);
      const double entry = fjac[k * m + t];
      EXPECT_NEAR(entry, -central, 1e-8 * (1.0 + std::fabs(entry))) << "weight " << k << ", observation " << t;
    }
  }
}

TEST(JacobianDeathTest, WeightCountMismatchStops) {
  setNetwork(2, {{0.1, 0.2}});  // nv = 3, nq = 2, nw = 9
  double x[8] = {};
  double fjac[8];
  const std::string expected = std::string("  Check NW in NLSJAC.FOR!") + i12(8) + i12(9) + i12(1) + i12(2) + "\n" +
                               i12(3) + i12(0) + "\n";
  EXPECT_EXIT((consoleToStderr(), NLSJAC(1, 8, x, fjac, 1)), testing::ExitedWithCode(1),
              testing::StrEq(expected));
}

}  // namespace
}  // namespace tarno
