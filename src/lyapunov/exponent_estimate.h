// The exponents of the fitted map by the QR method: companion Jacobians of every
// observation, a running QR in observation order, logarithms of R's diagonal.
#pragma once

#include <cstdint>

namespace tarno {

// Floor of a logarithm term whose magnitude is too small to be taken.
constexpr double lyafloor = -20.0;
// Tolerances: on |R(i, i)| for two or more lags, on |f'| for one lag.
constexpr double lyatolr = 1e-10;
constexpr double lyatold = 1e-20;

// Exponents of the map of nlag lags (1..20) over ntobs observations (1..ld).
// deriv: ntobs x nlag derivatives of the fitted output with respect to lagged
//   input m (column m - 1), column by column with leading dimension ld.
// lambda: out, lambda[i] = exponent i + 1 for i < nlag; the rest is not touched.
// lterm: out, the per-observation terms: element (t, i) at lterm[t + i * maxobs],
//   whose column i averaged over t is lambda[i].
void estimateExponents(int32_t nlag, int32_t ntobs, const double* deriv, int32_t ld, double* lambda, double* lterm);

// How many of the ntobs terms of one column of lterm stood at the floor.
int32_t flooredTerms(int32_t ntobs, const double* column);

}  // namespace tarno
