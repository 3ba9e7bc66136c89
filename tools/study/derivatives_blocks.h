// The largest Lyapunov exponent over non-overlapping blocks of a network's
// derivatives, read back from the run's derivatives file.
#pragma once

#include <cstdint>
#include <string>

namespace tarno::study {

// Reads the derivatives of the network with h hidden units from the
// derivatives file at path, written by a run with nlag lags (1..20) over
// ntobs observations (1..7000), into deriv: element (t, m) at
// deriv[t + m * 7000], t and m from 0. The file is read with tarno's own
// record reader: a value that cannot be read ends the process with its input
// error naming the file and the line. Returns false with why when the file
// holds no block of that network, a block header is not one, or a record is
// numbered out of order.
bool readDerivatives(const std::string& path, int32_t nlag, int32_t ntobs, int32_t h, double* deriv,
                     std::string& why);

// The largest exponent of each of k non-overlapping blocks of the ntobs
// observations of deriv (laid out as readDerivatives fills it), by the
// program's QR estimate started afresh in each block: block b covers the
// observations from b * ntobs / k up to (b + 1) * ntobs / k (integer
// division), so block lengths differ by one at most and every observation is
// used once. lmax receives k values; 1 <= k <= ntobs. floored, when not
// null, receives k shares: of each block's terms of its largest exponent,
// those at the floor of the logarithm.
void blockExponents(int32_t nlag, int32_t ntobs, const double* deriv, int32_t k, double* lmax,
                    double* floored = nullptr);

}  // namespace tarno::study
