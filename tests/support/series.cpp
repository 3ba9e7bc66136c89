// Series for the tests: the Henon and logistic maps' orbits, and a series or a few rows of
// inputs put into the run's state as the data reader leaves it.
#include "support/series.h"

#include "state/run_state.h"

namespace tarno::test {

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

void setLaggedSeries(const double* x, int32_t m, int32_t nlag, int32_t nq) {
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

void setNetwork(int32_t nq, const std::vector<std::vector<double>>& rows, const std::vector<double>& targets) {
  const int32_t nlag = static_cast<int32_t>(rows.front().size());
  shape.nv = nlag + 1;
  shape.nq = nq;
  shape.nw = nq * shape.nv + nq + 1;
  rset.nlag = nlag;
  int32_t t = 0;
  for (const auto& row : rows) {
    ser.z[zpos(t, 1)] = 1.0;
    for (int32_t m = 1; m <= nlag; ++m) ser.z[zpos(t, m + 1)] = row[m - 1];
    ser.y[t] = 0.0;
    ++t;
  }
  ser.ntobs = t;
  rset.ntobs = t;
  t = 0;
  for (double y : targets) ser.y[t++] = y;
}

}  // namespace tarno::test
