// The Lyapunov spectrum of the fitted map by the QR method over the companion
// Jacobians of every observation, with HAC errors and the exponent block.
#pragma once

#include <cstdint>

namespace tarno {

// deriv: ntobs x nlag, column by column with leading dimension ld;
// lambda receives nlag exponents (elements above nlag are not touched).
void LYAPEX(int32_t nlag, int32_t ntobs, const double* deriv, int32_t ld, double* lambda);

}  // namespace tarno
