// The data file that tarno reads: one line per observation, "index target
// lag1 .. lagN", built from the values of a series.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarno::prep {

// The observations of the targets x[firstTarget .. x.size()-1] with nlag
// lags (firstTarget >= nlag): the observation of target x[t] is the line
// "index x[t] x[t-1] .. x[t-nlag]", the first lag first, where index is
// t + 1 + offset, the 1-based position of the target in the series that x
// was made from when x[0] stood at position offset + 1. Numbers are written in
// their shortest form that reads back exactly, separated by one blank.
std::string laggedDataText(const std::vector<double>& x, size_t firstTarget, int32_t nlag, size_t offset);

}  // namespace tarno::prep
