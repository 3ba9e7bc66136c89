// The analytic Jacobian of the residuals with respect to the weights,
// column by column with the leading dimension the solver hands over.
#pragma once

#include <cstdint>

namespace tarno {

void NLSJAC(int32_t m, int32_t n, const double* x, double* fjac, int32_t ldfjac);

}  // namespace tarno
