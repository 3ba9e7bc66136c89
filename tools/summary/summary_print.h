// The summary as text: the table with the SIC choice marked and the test for
// chaos of every network, then the warnings.
#pragma once

#include <cstdio>
#include <vector>

#include "report_table.h"
#include "verdict.h"

namespace tarno::summary {

// Writes the table of table to out: a title line naming the report and its
// counts, a column header, the baseline row and one row per network (the row
// of smallest SIC marked "*"), a legend, and a one-line verdict on the model
// of smallest SIC (tests at the 5 % level from the Newey/West t), which points
// to the warnings about that model when warnings holds any. Without exponents
// in the report, the criteria alone.
void printSummary(FILE* out, const ReportTable& table, const std::vector<Warning>& warnings);

// Writes the warnings, one per line under a heading, or a line saying there are none.
void printWarnings(FILE* out, const std::vector<Warning>& warnings);

}  // namespace tarno::summary
