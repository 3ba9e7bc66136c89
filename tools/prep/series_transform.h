// The transforms of a series before it is lagged, always in this order: the
// logarithm or the square root, the first differences, the noise reduction,
// the standardisation.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "prep_options.h"
#include "series_input.h"

namespace tarno::prep {

// The values to be lagged: x[k] stands at position k + 1 + offset of the
// series as read (its index in the data file), and came from file line lines[k]
// (with --diff: the line of the later of its two values).
struct PreparedSeries {
  std::vector<double> x;
  std::vector<long> lines;
  size_t offset = 0;
};

// Keeps what --last asks for and applies --log or --sqrt, then --diff, to it.
// --last N counts transformed values: with --diff, the last N + 1 values read
// give N differences. Values before those kept are not transformed. Fails with
// exitRefused, naming o.seriesPath and the line, for the logarithm of a value
// that is not positive, the square root of a negative value, --diff of fewer
// than two values, a difference beyond the largest double, and a value kept
// whose magnitude, transformed, is beyond 1e18 (tarno's limit; the later
// transforms stay within the range of these values or of the standardised scale).
PreparedSeries prepareSeries(const PrepOptions& o, SeriesValues read);

// With o.denoise, the guarded noise reduction of p.x (noise_reduction.h):
// prints the noise level (in the units of the series and in % of its sd) and
// rho; fails with exitRefused when the noise level is above 20 % of the sd
// or rho above 0.5 (the series does not look like low-dimensional
// determinism plus measurement noise), and for fewer than 35 values or
// equal ones. Below a noise level of 0.1 % of the sd it says that the
// reduction has no effect and leaves p.x alone; otherwise it makes two
// passes with windows of reductionWindow(L) values, L the larger of o.nlag
// and o.commonSample (so that runs of a common sample share one series), each with eps twice
// the noise level estimated again on the series the pass starts from, and
// prints for each eps, the rms correction in % of the sd and the share of
// values that had a neighbour other than themselves.
void denoiseSeries(const PrepOptions& o, PreparedSeries& p);

// With o.standardise, replaces every value of p.x by (x - mean) / sd, the mean
// and the standard deviation (divisor n) taken over all of p.x; otherwise
// leaves p alone. Fails with exitRefused, naming o.seriesPath and the lines
// of the values, when they are all equal.
void standardiseSeries(const PrepOptions& o, PreparedSeries& p);

// With o.reverse, p.x read backwards (the last value first), its index
// counting the reversed series (offset 0) and lines reversed with it;
// otherwise leaves p alone.
void reverseSeries(const PrepOptions& o, PreparedSeries& p);

// The transforms of o as the title of the control file shows them: "" when
// there are none, otherwise " [" + the words log or sqrt, diff, nr2, std in the
// order they are applied, then "rev" for a reversed series and "surrogate SEED"
// for a surrogate, + "]", for
// example " [log diff std]" or " [diff surrogate 7]"; the noise reduction
// shows as nr2 (two passes), for example " [log nr2 std]".
std::string transformEcho(const PrepOptions& o);

}  // namespace tarno::prep
