// Everything written about one fitted network: the fitted-values, derivatives
// and parameter-file records, MSE and SIC, the summary line and the exponents.
#pragma once

#include <cstdint>

#include "run/capacity.h"

namespace tarno {

// Derivatives of the fitted output with respect to lagged input m at observation t,
// deriv[(m - 1) * maxobs + t] for t 0-based, m = 1..nlag.
extern double deriv[maxlag * maxobs];
constexpr int32_t dpos(int32_t t, int32_t m) { return (m - 1) * maxobs + t; }

// The post-fit steps for the current network, from the fitted weights in wfit:
// result-file records, flushed to the optional files (checked) before the
// report file is reopened; MSE and SIC, the summary line and, with lesw = 1,
// the exponent block; the report file is closed again.
void NETRPT();

}  // namespace tarno
