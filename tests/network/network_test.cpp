// Weight order, activation with its cut-off, the network output and the
// residual routine with its weight-count guard.
#include "network/network.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "network/jacobian.h"
#include "state/run_state.h"
#include "support/console.h"
#include "support/files.h"
#include "support/series.h"

namespace tarno {
namespace {

using test::consoleToStderr;
using test::i12;
using test::setNetwork;

TEST(WeightOrder, TwoLagsTwoHiddenUnits) {
  // nv = 3, nq = 2: beta0, beta1, beta2, gamma11..gamma13, gamma21..gamma23.
  const int32_t nq = 2, nv = 3;
  EXPECT_EQ(wbias(), 0);
  EXPECT_EQ(wout(1), 1);
  EXPECT_EQ(wout(2), 2);
  EXPECT_EQ(win(nq, nv, 1, 1), 3);  // weight 4: bias of hidden unit 1
  EXPECT_EQ(win(nq, nv, 1, 2), 4);
  EXPECT_EQ(win(nq, nv, 1, 3), 5);  // weight 6: second lagged input in unit 1
  EXPECT_EQ(win(nq, nv, 2, 1), 6);  // weight 7: bias of hidden unit 2
  EXPECT_EQ(win(nq, nv, 2, 3), 8);  // the last of nw = 9
}

TEST(WeightOrder, NetworkOutputReadsEachWeightInItsPlace) {
  // One observation with lagged inputs 0.3 and -0.7; the output written out
  // by name for beta0, beta1, beta2 and the two blocks of three.
  setNetwork(2, {{0.3, -0.7}});
  const double b0 = 0.1, b1 = 2.0, b2 = -1.0;
  const double g11 = 0.2, g12 = 0.5, g13 = -0.4, g21 = -0.3, g22 = 0.8, g23 = 0.6;
  const double w[9] = {b0, b1, b2, g11, g12, g13, g21, g22, g23};
  const double s1 = ((0.0 + 1.0 * g11) + 0.3 * g12) + (-0.7) * g13;
  const double s2 = ((0.0 + 1.0 * g21) + 0.3 * g22) + (-0.7) * g23;
  const double a1 = 1.0 / (1.0 + std::exp(-s1));
  const double a2 = 1.0 / (1.0 + std::exp(-s2));
  double act[2];
  EXPECT_EQ(NETOUT(0, w, act), (b0 + b1 * a1) + b2 * a2);
  EXPECT_EQ(act[0], a1);
  EXPECT_EQ(act[1], a2);
}

TEST(Activation, CutOffAndLogistic) {
  struct Case {
    double s;
    double expected;
    double tol;
  };
  const Case cases[] = {
      {-88.0, 0.0, 0.0},                       // the cut-off itself
      {-1.0e300, 0.0, 0.0},
      {-87.999, 6.0606595256e-39, 1e-48},    // 1 / (1 + exp(87.999))
      {0.0, 0.5, 0.0},
      {800.0, 1.0, 0.0},                       // exp(-800) underflows to 0
      {1.0, 0.7310585786300049, 1e-16},
      {-2.0, 0.11920292202211755, 1e-17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    if (c.tol == 0.0) {
      EXPECT_EQ(ACTIV(c.s), c.expected);
    } else {
      EXPECT_NEAR(ACTIV(c.s), c.expected, c.tol);
    }
  }
  EXPECT_GT(ACTIV(-87.999), 0.0);
}

TEST(NetworkOutput, ZeroInputWeightsGiveBiasPlusHalfTheOutputWeights) {
  setNetwork(3, {{5.0, -3.0}, {0.125, 7.5}, {-100.0, 100.0}});
  double w[13] = {0.25, 1.5, -2.0, 3.0};  // the input weights stay 0
  double act[3];
  for (int32_t t = 0; t < 3; ++t) {
    EXPECT_EQ(NETOUT(t, w, act), 0.25 + 0.5 * (1.5 - 2.0 + 3.0));
    for (double a : act) EXPECT_EQ(a, 0.5);
  }
}

TEST(Residuals, ObservedMinusFitted) {
  setNetwork(1, {{1.0}, {-2.0}, {0.5}}, {3.0, -1.0, 0.25});
  const double w[4] = {0.5, 2.0, 0.0, 0.0};  // output 0.5 + 2 * 0.5 = 1.5 everywhere
  double f[3];
  NLSFCN(3, 4, w, f);
  EXPECT_EQ(f[0], 1.5);
  EXPECT_EQ(f[1], -2.5);
  EXPECT_EQ(f[2], -1.25);
}

TEST(Residuals, NoObservationLeavesTheResidualsUntouched) {
  setNetwork(1, {{1.0}});
  const double w[4] = {0.5, 2.0, 0.1, 0.2};
  double f[2] = {-7.0, -7.0};
  NLSFCN(0, 4, w, f);
  EXPECT_EQ(f[0], -7.0);
  EXPECT_EQ(f[1], -7.0);
}

// Blocks of observations give every activation, residual and Jacobian entry
// the bits of the one-observation formulas: 300 observations (blocks of 64
// and a shorter one), weights that drive units to the cut-off (pre-activation
// exactly -88 at one observation), into saturation and through the middle.
TEST(Residuals, BlocksOfObservationsGiveTheOneObservationBits) {
  std::mt19937_64 gen(3);
  std::normal_distribution<double> nd;
  const int32_t m = 300, nq = 5;
  std::vector<std::vector<double>> rows(m);
  std::vector<double> y(m);
  for (int32_t t = 0; t < m; ++t) {
    rows[t] = {nd(gen), nd(gen)};
    y[t] = nd(gen);
  }
  rows[7] = {0.0, 0.0};
  setNetwork(nq, rows, y);
  std::vector<double> w(shape.nw);
  for (double& v : w) v = 3.0 * nd(gen);
  w[win(nq, 3, 2, 1)] = -88.0;  // unit 2 at observation 7: pre-activation -88
  w[win(nq, 3, 3, 2)] = 60.0;   // unit 3: pre-activations far beyond both ends
  w[win(nq, 3, 3, 3)] = -60.0;

  double act[maxhid * actrows];
  double one[maxhid];
  for (int32_t b = 0; b < m; b += actrows) {
    const int32_t nt = std::min(actrows, m - b);
    hiddenRows(nq, 3, b, nt, w.data(), act, actrows);
    for (int32_t k = 0; k < nt; ++k) {
      hiddenActivations(b + k, w.data(), one);
      for (int32_t j = 1; j <= nq; ++j) ASSERT_EQ(act[apos(j) * actrows + k], one[apos(j)]) << b + k << " " << j;
    }
  }
  hiddenActivations(7, w.data(), one);
  EXPECT_EQ(one[apos(2)], 0.0);

  std::vector<double> f(m);
  NLSFCN(m, shape.nw, w.data(), f.data());
  for (int32_t t = 0; t < m; ++t) ASSERT_EQ(f[t], y[t] - NETOUT(t, w.data(), one)) << t;

  const int32_t ld = m + 3;
  std::vector<double> fjac(static_cast<size_t>(ld) * shape.nw);
  NLSJAC(m, shape.nw, w.data(), fjac.data(), ld);
  for (int32_t t = 0; t < m; ++t) {
    hiddenActivations(t, w.data(), one);
    for (int32_t j = 1; j <= nq; ++j) {
      const double a = one[apos(j)];
      ASSERT_EQ(fjac[static_cast<size_t>(wout(j)) * ld + t], -a) << t;
      const double slope = (w[wout(j)] * a) * (1.0 - a);
      for (int32_t i = 1; i <= 3; ++i)
        ASSERT_EQ(fjac[static_cast<size_t>(win(nq, 3, j, i)) * ld + t], -(slope * ser.z[zpos(t, i)])) << t;
    }
  }
}

// The guard's two console lines: the text and N, the count, 1 and nq on the
// first (25 + 4 * 12 = 73 columns), nv and 0 on the second.
std::string guardText(const char* routine, int32_t n, int32_t count, int32_t nq, int32_t nv) {
  return std::string("  Check NW in ") + routine + ".FOR!" + i12(n) + i12(count) + i12(1) + i12(nq) +
         "\n" + i12(nv) + i12(0) + "\n";
}

TEST(ResidualsDeathTest, WeightCountOneTooManyStops) {
  setNetwork(2, {{0.1, 0.2}, {0.3, 0.4}});  // nv = 3, nq = 2, nw = 9
  double w[10] = {};
  double f[2] = {-7.0, -7.0};
  EXPECT_EXIT((consoleToStderr(), NLSFCN(2, 10, w, f)), testing::ExitedWithCode(1),
              testing::StrEq(guardText("NLSFCN", 10, 9, 2, 3)));
}

TEST(ResidualsDeathTest, MoreHiddenUnitsThanTheScratchHoldsStops) {
  // With no lagged input the weight count admits more hidden units than any
  // admissible run has; the guard refuses them.
  setNetwork(maxhid + 1, {std::vector<double>{}});
  static double w[maxw + 2 * maxhid];
  double f[1];
  const int32_t nw = shape.nw;
  EXPECT_EXIT((consoleToStderr(), NLSFCN(1, nw, w, f)), testing::ExitedWithCode(1),
              testing::StrEq(guardText("NLSFCN", nw, nw, maxhid + 1, 1)));
}

}  // namespace
}  // namespace tarno
