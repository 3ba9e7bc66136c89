// The transforms of a series before it is lagged, always in this order: the
// logarithm or the square root, the first differences, the standardisation.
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
// than two values and a difference beyond the largest double.
PreparedSeries prepareSeries(const PrepOptions& o, SeriesValues read);

// With o.standardise, replaces every value of p.x by (x - mean) / sd, the mean
// and the standard deviation (divisor n) taken over all of p.x; otherwise
// leaves p alone. Fails with exitRefused, naming o.seriesPath and the lines
// of the values, when they are all equal.
void standardiseSeries(const PrepOptions& o, PreparedSeries& p);

// The transforms of o as the title of the control file shows them: "" when
// there are none, otherwise " [" + the words log or sqrt, diff, std in the
// order they are applied, then "surrogate SEED" for a surrogate, + "]", for
// example " [log diff std]" or " [diff surrogate 7]".
std::string transformEcho(const PrepOptions& o);

}  // namespace tarno::prep
