// Reading the raw series: one number per line, or one column of a delimited
// file chosen by header name or position, with an optional header line.
#pragma once

#include <string>
#include <vector>

#include "prep_options.h"

namespace tarno::prep {

// The values of a series in file order, each with the 1-based number of the
// file line it was read from.
struct SeriesValues {
  std::vector<double> values;
  std::vector<long> lines;
};

// Every value of the series in file order. Empty lines and lines whose first
// non-blank character is '#' are skipped; a CR before the line end and a UTF-8
// byte-order mark at the start are dropped. A value that is not a finite
// decimal number fails naming the file and the line (exitRefused); a file that
// cannot be read fails with exitFileError.
SeriesValues readSeries(const PrepOptions& o);

}  // namespace tarno::prep
