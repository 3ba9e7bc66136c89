// Series for the tests: the Henon and logistic maps' orbits, and a series or a few rows of
// inputs put into the run's state as the data reader leaves it.
#include "support/series.h"

#include <array>

#include "state/run_state.h"

namespace tarno::test {

// The two seeds count toward skip, so with skip 0 the result begins with x0, x1 themselves; the
// recurrence needs both before its first step.
std::vector<double> henonOrbit(int n, double x0, double x1, int skip) {
  std::vector<double> x = {x0, x1};
  while (x.size() < size_t(skip + n)) {
    const size_t k = x.size();
    x.push_back(1.0 - 1.4 * x[k - 1] * x[k - 1] + 0.3 * x[k - 2]);
  }
  return std::vector<double>(x.begin() + skip, x.begin() + skip + n);
}

std::vector<double> logisticOrbit(int n, double x0, int skip) {
  std::vector<double> x = {x0};
  while (x.size() < size_t(skip + n)) x.push_back(4.0 * x.back() * (1.0 - x.back()));
  return std::vector<double>(x.begin() + skip, x.begin() + skip + n);
}

namespace {

// n samples every dt of the first coordinate of the flow v' = f(v) from v.
template <typename F>
std::vector<double> flowX(F f, std::array<double, 3> v, int n, double dt, int skip) {
  // The slack of 1e-12 keeps a quotient that rounds just above 0.01 from costing an extra step: dt
  // = 0.05 gives k = 5 and h = 0.01.
  int k = 1;
  while (dt / k > 0.01 + 1e-12) ++k;
  const double h = dt / k;
  std::vector<double> x;
  for (int s = 0; s < skip + n; ++s) {
    for (int i = 0; i < k; ++i) {
      std::array<double, 3> k1 = f(v), k2, k3, k4, w;
      // w is the trial point for the next slope; v must stay unchanged until all four slopes are
      // known.
      for (int j = 0; j < 3; ++j) w[j] = v[j] + 0.5 * h * k1[j];
      k2 = f(w);
      for (int j = 0; j < 3; ++j) w[j] = v[j] + 0.5 * h * k2[j];
      k3 = f(w);
      for (int j = 0; j < 3; ++j) w[j] = v[j] + h * k3[j];
      k4 = f(w);
      for (int j = 0; j < 3; ++j) v[j] += h / 6.0 * (k1[j] + 2.0 * k2[j] + 2.0 * k3[j] + k4[j]);
    }
    // Sampling follows the k steps, so the start point is never returned: with skip 0 the first
    // value is at time dt.
    if (s >= skip) x.push_back(v[0]);
  }
  return x;
}

}  // namespace

std::vector<double> lorenzX(int n, double dt, int skip) {
  const auto f = [](const std::array<double, 3>& v) {
    return std::array<double, 3>{10.0 * (v[1] - v[0]), v[0] * (28.0 - v[2]) - v[1], v[0] * v[1] - 8.0 / 3.0 * v[2]};
  };
  return flowX(f, {1.0, 1.0, 1.0}, n, dt, skip);
}

std::vector<double> rosslerX(int n, double dt, int skip) {
  const auto f = [](const std::array<double, 3>& v) {
    return std::array<double, 3>{-v[1] - v[2], v[0] + 0.2 * v[1], 0.2 + v[2] * (v[0] - 5.7)};
  };
  return flowX(f, {1.0, 1.0, 0.0}, n, dt, skip);
}

void setLaggedSeries(const double* x, int32_t m, int32_t nlag, int32_t nq) {
  ser.ntobs = rset.ntobs = m;
  rset.nlag = nlag;
  for (int32_t t = 0; t < m; ++t) {
    // The first nlag values of x serve only as lags: with nlag = 2, observation 0 has target x[2]
    // and inputs x[1], x[0].
    ser.y[t] = x[t + nlag];
    ser.z[zpos(t, 1)] = 1.0;
    for (int32_t l = 1; l <= nlag; ++l) ser.z[zpos(t, l + 1)] = x[t + nlag - l];
  }
  shape.nv = nlag + 1;
  shape.nq = nq;
  // For example, nlag = 2 and nq = 3 give nv = 3 and nw = 3 * 3 + 3 + 1 = 13.
  shape.nw = nq * shape.nv + nq + 1;
}

void setNetwork(int32_t nq, const std::vector<std::vector<double>>& rows, const std::vector<double>& targets) {
  // The first row sets nlag for all, so rows must not be empty and no row may be shorter than the
  // first.
  const int32_t nlag = static_cast<int32_t>(rows.front().size());
  shape.nv = nlag + 1;
  shape.nq = nq;
  shape.nw = nq * shape.nv + nq + 1;
  rset.nlag = nlag;
  int32_t t = 0;
  for (const auto& row : rows) {
    ser.z[zpos(t, 1)] = 1.0;
    for (int32_t m = 1; m <= nlag; ++m) ser.z[zpos(t, m + 1)] = row[m - 1];
    // Clears what an earlier setup left here, so observations beyond the end of targets keep 0.
    ser.y[t] = 0.0;
    ++t;
  }
  ser.ntobs = t;
  rset.ntobs = t;
  t = 0;
  for (double y : targets) ser.y[t++] = y;
}

}  // namespace tarno::test
