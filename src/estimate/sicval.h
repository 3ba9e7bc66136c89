// The Schwarz criterion shared by every model, the baseline and each network.
// MSE divides by the number of observations whatever the number of parameters.
#pragma once

#include <cmath>
#include <cstdint>

namespace tarno {

// SIC of a model with k estimated parameters over n observations:
// ln(mse) + k * ln(n) / n, the product formed before the division. Defined in
// this header so that the post-fit pass of the network folder, which the
// estimation folder builds on, uses it without a link to the layer above.
inline double SICVAL(double mse, int32_t k, int32_t n) { return std::log(mse) + k * std::log(double(n)) / n; }

}  // namespace tarno
