// Series for the tests: the Henon and logistic maps' orbits, and a series or a few rows of
// inputs put into the run's state as the data reader leaves it.
#pragma once

#include <cstdint>
#include <vector>

namespace tarno::test {

// n values of the orbit of the Henon map x(t+1) = 1 - 1.4 x(t)^2 + 0.3 x(t-1)
// that starts with x0, x1: the values after the first skip ones.
std::vector<double> henonOrbit(int n, double x0 = 0.1, double x1 = 0.1, int skip = 100);

// n values of the orbit of the logistic map x(t+1) = 4 x(t) (1 - x(t)) that
// starts with x0: the values after the first skip ones.
std::vector<double> logisticOrbit(int n, double x0, int skip = 0);

// The first coordinate of a flow integrated by the classical fourth-order
// Runge-Kutta method in steps of dt / k (k the smallest count with steps of
// at most 0.01) and sampled every dt: n samples after the first skip ones.
// Lorenz: x' = 10 (y - x), y' = x (28 - z) - y, z' = x y - 8/3 z, from
// (1, 1, 1); largest exponent about 0.906 per time unit.
std::vector<double> lorenzX(int n, double dt, int skip = 2000);
// Roessler: x' = -y - z, y' = x + 0.2 y, z' = 0.2 + z (x - 5.7), from
// (1, 1, 0); largest exponent about 0.071 per time unit.
std::vector<double> rosslerX(int n, double dt, int skip = 2000);

// x: the series, at least m + nlag values; observation t (0-based) gets the
// target x[t + nlag] and lagged input l = x[t + nlag - l], with the constant
// input 1.0. Sets ntobs = m, nlag, and the shape nv, nq, nw.
void setLaggedSeries(const double* x, int32_t m, int32_t nlag, int32_t nq);

// Sets nv = nlag + 1, nq and nw, and rows of lagged inputs (one list per
// observation) with the constant input 1.0; targets default to 0.
void setNetwork(int32_t nq, const std::vector<std::vector<double>>& rows, const std::vector<double>& targets = {});

}  // namespace tarno::test
