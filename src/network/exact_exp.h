// The exponential of many arguments at once, equal bit for bit to std::exp:
// a vectorised evaluation with extra bits, std::exp where they cannot decide.
#pragma once

#include <cstdint>

namespace tarno {

// Most arguments of one call handled at once.
constexpr int32_t expchunk = 64;

// y[k] = std::exp(x[k]) for k = 0..n-1 (0 <= n <= expchunk), the same bits.
// Each value is first evaluated with about eight bits beyond double precision
// (a table of 2^(i/128) in two parts and a short polynomial); where that
// value lies clearly inside one rounding interval, its rounding is the
// correctly rounded exponential, which std::exp returns too since its error
// is below 0.52 units in the last place; every other argument (a value
// within 0.05 units of a rounding boundary, a power of two, |x| > 700, NaN)
// goes to std::exp. The vector evaluation is compiled for x86-64-v3 and
// x86-64-v4 and chosen at start-up from what the processor supports; below
// x86-64-v3 every value comes from std::exp. Every level gives the same bits.
// x and y are distinct arrays.
void exactExp(int32_t n, const double* x, double* y);

}  // namespace tarno
