// Standard normal deviates by inversion of the minimal standard multiplicative
// congruential generator (multiplier 16807, modulus 2^31 - 1, no shuffling).
#pragma once

#include <cstdint>

namespace tarno {

// Seeds the generator: 1..2147483646 becomes the state; 0 takes a value from
// the system clock; any other seed leaves the state as it is. A generator that
// was never seeded takes a clock value at its first draw.
void setSeed(int32_t iseed);

// The next uniform deviate, strictly between 0 and 1: the state is advanced by
// x <- 16807 x mod (2^31 - 1), and x / (2^31 - 1) is returned.
double uniformDeviate();

// The inverse of the standard normal distribution function at p, 0 < p < 1,
// to full double precision (Wichura's algorithm AS 241, normalQuantile).
double normalQuantile(double p);

// Fills r[0..nr-1] with nr successive standard normal deviates, one uniform
// deviate each.
void DRNNOR(int32_t nr, double* r);

}  // namespace tarno
