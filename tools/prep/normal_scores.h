// Normal scores of ranks: the standard normal quantiles of (i + 1/2) / n,
// made of the plain arithmetic operations alone, the same bits on every machine.
#pragma once

#include <cstddef>
#include <vector>

namespace tarno::prep {

// The natural logarithm of x > 0: the exponent of x by frexp and the rest by
// the series of 2 atanh(z), z = (m - 1) / (m + 1) with m in [sqrt(1/2),
// sqrt(2)); additions, multiplications and divisions only, within a few units
// in the last place.
double plainLog(double x);

// The standard normal quantile of p in (0, 1) by the rational approximation
// of P. J. Acklam (relative error below 1.2e-9), with plainLog and the square
// root (correctly rounded under IEEE arithmetic).
double normalQuantile(double p);

// The normal scores of n ranks: element i is normalQuantile((i + 0.5) / n),
// increasing with i and symmetric about 0.
std::vector<double> normalScores(size_t n);

}  // namespace tarno::prep
