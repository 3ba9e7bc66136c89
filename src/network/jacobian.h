// The analytic Jacobian of the residuals with respect to the weights,
// column by column with the leading dimension the solver hands over.
#pragma once

#include <cstdint>

namespace tarno {

// m: rows, one per observation 0..m-1; n: columns, which must be nw (else the
// run stops with the weight-count guard); x: weights; fjac: column k of the
// weight order at fjac[k * ldfjac], rows 0..m-1 written. Reads the series.
void NLSJAC(int32_t m, int32_t n, const double* x, double* fjac, int32_t ldfjac);

}  // namespace tarno
