// The data file that tarno reads: one line per observation, "index target
// lag1 .. lagN", built from the values of a series.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarno::prep {

// The observations made from values x[first .. x.size()-1] with nlag lags:
// observation k has the target x[first + nlag + k] and the lags
// x[first + nlag + k - 1], ..., x[first + k], the first lag first. Its index
// is the 1-based position of the target in x. Numbers are written in their
// shortest form that reads back exactly, separated by one blank.
std::string laggedDataText(const std::vector<double>& x, size_t first, int32_t nlag);

}  // namespace tarno::prep
