// Derivatives of the output with respect to the lagged inputs: the value at
// pre-activation 0, their response to the output weights, and agreement with
// central differences of the output in the inputs.
#include "network/input_derivs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "network/net_report.h"
#include "network/network.h"
#include "state/run_state.h"
#include "support/console.h"
#include "support/files.h"
#include "support/series.h"

namespace tarno {
namespace {

using test::setNetwork;

TEST(InputDerivatives, OneUnitAtPreActivationZero) {
  // Lagged inputs 0.5 and 0.25, gamma = (-1.0, 1.0, 2.0): pre-activation 0, a = 0.5.
  setNetwork(1, {{0.5, 0.25}});
  const double beta1 = 3.0;
  const double w[5] = {0.4, beta1, -1.0, 1.0, 2.0};
  double act[1];
  NETOUT(0, w, act);
  inputDerivs(0, w, act);
  EXPECT_EQ(deriv[dpos(0, 1)], 0.25 * beta1 * 1.0);
  EXPECT_EQ(deriv[dpos(0, 2)], 0.25 * beta1 * 2.0);
}

// Three lagged inputs, two hidden units, two observations.
class InputDerivativesOfANetwork : public ::testing::Test {
 protected:
  void SetUp() override { setNetwork(2, {{0.3, -0.6, 1.1}, {-0.2, 0.9, 0.4}}); }
  double w[11] = {0.2, 1.3, -0.7, 0.1, 0.5, -0.4, 0.8, -0.3, 0.6, 0.2, -0.9};

  // deriv rows 0 and 1 for weights v.
  void derivatives(const double* v, double out[2][3]) {
    double act[2];
    for (int32_t t = 0; t < 2; ++t) {
      NETOUT(t, v, act);
      inputDerivs(t, v, act);
      for (int32_t m = 1; m <= 3; ++m) out[t][m - 1] = deriv[dpos(t, m)];
    }
  }
};

TEST_F(InputDerivativesOfANetwork, DoublingTheOutputWeightsDoublesThem) {
  double base[2][3], doubled[2][3];
  derivatives(w, base);
  double v[11];
  for (int32_t k = 0; k < 11; ++k) v[k] = w[k];
  v[wout(1)] *= 2.0;
  v[wout(2)] *= 2.0;
  derivatives(v, doubled);
  for (int32_t t = 0; t < 2; ++t)
    for (int32_t m = 0; m < 3; ++m) EXPECT_EQ(doubled[t][m], 2.0 * base[t][m]);
}

TEST_F(InputDerivativesOfANetwork, TheOutputBiasChangesNone) {
  double base[2][3], shifted[2][3];
  derivatives(w, base);
  double v[11];
  for (int32_t k = 0; k < 11; ++k) v[k] = w[k];
  v[wbias()] = -5.0;
  derivatives(v, shifted);
  for (int32_t t = 0; t < 2; ++t)
    for (int32_t m = 0; m < 3; ++m) EXPECT_EQ(shifted[t][m], base[t][m]);
}

TEST_F(InputDerivativesOfANetwork, AgreeWithCentralDifferencesInTheInputs) {
  double d[2][3];
  derivatives(w, d);
  double act[2];
  const double h = 1e-6;
  for (int32_t t = 0; t < 2; ++t) {
    for (int32_t m = 1; m <= 3; ++m) {
      const double z = ser.z[zpos(t, m + 1)];
      ser.z[zpos(t, m + 1)] = z + h;
      const double up = NETOUT(t, w, act);
      ser.z[zpos(t, m + 1)] = z - h;
      const double down = NETOUT(t, w, act);
      ser.z[zpos(t, m + 1)] = z;
      EXPECT_NEAR(d[t][m - 1], (up - down) / (2.0 * h), 1e-8) << "observation " << t << ", input " << m;
    }
  }
}

}  // namespace
}  // namespace tarno
