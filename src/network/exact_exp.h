// The exponential of many arguments at once, equal bit for bit to std::exp:
// a vectorised evaluation with 11 extra bits, std::exp where they cannot decide.
#pragma once

#include <cstdint>

namespace tarno {

// Most arguments of one call handled at once.
constexpr int32_t expchunk = 64;

// y[k] = std::exp(x[k]) for k = 0..n-1 (0 <= n <= expchunk), the same bits.
// Each value is first evaluated as an unevaluated sum d + f to within 2^-11
// units of 2^-52 relative to its table value (a table of 2^(i/128) in two
// parts to 2^-64, a degree-6 polynomial, exact splits of the sums and of one
// product);
// where d + f lies inside d's rounding interval by more than 0.0125 units of
// 2^-52 (relative to the table value), d is the rounding std::exp returns,
// since std::exp rounds a value within (1.11 + 0.25) / 128 + 2^-13 of these
// units of the exponential (its stated bound, glibc 2.28 on). Every other
// argument (about 2.5 % of them uniformly spread: a value near a rounding
// boundary, a power of two, |x| > 700, NaN) goes to std::exp. The vector
// evaluation is compiled for x86-64-v3 and x86-64-v4 and chosen at start-up
// from what the processor supports; below x86-64-v3, and on other processors
// than x86-64, every value comes from std::exp. Every level gives the same
// bits. x and y are distinct arrays.
void exactExp(int32_t n, const double* x, double* y);

}  // namespace tarno
