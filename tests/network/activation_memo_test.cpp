// Tests of the activation memo: inside a fit's scope the Jacobian at the weights
// of the last residuals reuses their activations, at any other weights it does not.
#include "network/activation_memo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "network/jacobian.h"
#include "network/network.h"
#include "pool/parallel_rows.h"
#include "state/run_state.h"
#include "support/series.h"

namespace tarno {
namespace {

using test::setNetwork;

// The Jacobian at x, m rows, leading dimension m.
std::vector<double> jacobian(int32_t m, const std::vector<double>& x) {
  std::vector<double> fjac(static_cast<size_t>(m) * x.size());
  NLSJAC(m, static_cast<int32_t>(x.size()), x.data(), fjac.data(), m);
  return fjac;
}

bool same(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// 700 observations of 2 lags and 4 hidden units (several row blocks), on one
// thread and on four: inside a scope the Jacobian after the residuals at the
// same weights is the one computed afresh, bit for bit; after residuals at
// other weights, or at the same weights for fewer observations, the memo is
// not used; a scope's end empties it.
TEST(ActivationMemo, JacobianReusesOnlyTheActivationsOfItsOwnWeights) {
  constexpr int32_t m = 700, nq = 4;
  std::mt19937 gen(3);
  std::normal_distribution<double> nd;
  std::vector<std::vector<double>> rows(m);
  std::vector<double> y(m);
  for (int32_t t = 0; t < m; ++t) {
    rows[t] = {nd(gen), nd(gen)};
    y[t] = nd(gen);
  }
  setNetwork(nq, rows, y);
  std::vector<double> x1(shape.nw), x2(shape.nw), f(m);
  for (int32_t k = 0; k < shape.nw; ++k) {
    x1[k] = nd(gen);
    x2[k] = x1[k] + 0.25;
  }
  for (int32_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    setThreads(threads);
    const std::vector<double> j1 = jacobian(m, x1), j2 = jacobian(m, x2);
    ASSERT_FALSE(same(j1, j2));
    {
      const MemoScope scope;
      NLSFCN(m, shape.nw, x1.data(), f.data());
      EXPECT_TRUE(memoHolds(activationMemo(), m, shape.nw, x1.data()));
      EXPECT_FALSE(memoHolds(activationMemo(), m, shape.nw, x2.data()));
      EXPECT_TRUE(same(jacobian(m, x2), j2));
      EXPECT_TRUE(same(jacobian(m, x1), j1));
      NLSFCN(m - 1, shape.nw, x2.data(), f.data());
      EXPECT_FALSE(memoHolds(activationMemo(), m, shape.nw, x2.data()));
      EXPECT_TRUE(same(jacobian(m, x2), j2));
    }
    EXPECT_FALSE(memoHolds(activationMemo(), m - 1, shape.nw, x2.data()));
  }
  setThreads(0);
}

}  // namespace
}  // namespace tarno
