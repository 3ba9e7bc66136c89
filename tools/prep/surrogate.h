// Iterative amplitude-adjusted Fourier-transform (IAAFT) surrogates: the values
// of a series in another order, with (nearly) its periodogram.
#pragma once

#include <cstdint>
#include <vector>

namespace tarno::prep {

// The smallest and largest surrogate seed.
constexpr int64_t minSurrogateSeed = 1;
constexpr int64_t maxSurrogateSeed = 2147483646;

// The iteration cap of the fixed-point iteration.
constexpr int32_t surrogateIterationCap = 1000;

struct Surrogate {
  std::vector<double> x;   // the surrogate: the values of the series, rearranged
  int32_t iterations = 0;  // adjustments made
  bool fixedPoint = false; // the last one left the order unchanged (else the cap was reached)
};

// The IAAFT surrogate of x for seed (minSurrogateSeed..maxSurrogateSeed).
// It starts from a random rearrangement of x (Fisher-Yates, a splitmix64
// generator seeded with seed) and repeats two steps: give the current series
// the Fourier amplitudes of x, keeping its phases; then put the values of x
// in the rank order of the result (ties in the order of their position).
// It stops when a step leaves the series unchanged (the ranks no longer
// change), or after surrogateIterationCap steps. The result always holds the
// values of x exactly; the same x and seed give the same bits on every machine.
Surrogate iaaftSurrogate(const std::vector<double>& x, int64_t seed);

}  // namespace tarno::prep
