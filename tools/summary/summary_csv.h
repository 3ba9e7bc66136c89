// The summary table as one tidy CSV: a header row and one row per model
// (the baseline as h = 0), that R's read.csv and pandas' read_csv take as it is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bds_test.h"
#include "report_table.h"
#include "verdict.h"

namespace tarno::summary {

// Column names: h, nw, ntobs, mse, sic, dsic, sic_choice, lambda_max,
// lambda_max_index, t_nw, t_pz, t_qs, p_neg_nw, p_pos_nw, p_neg_pz, p_pos_pz,
// p_neg_qs, p_pos_qs, then for i = 1..nexpcols: lambda_i, se_nw_i, se_pz_i, se_qs_i,
// then mean (the baseline's mean of the targets, on its row only) and nexp
// (the exponents the report holds for the row: 0 for the baseline, a run
// without exponents, or a block cut off by the end of the report).
std::vector<std::string> csvHeader(int32_t nexpcols);

// The fields of table.rows[row] under csvHeader(nexpcols); a value that is
// not a finite number, and every exponent column beyond the row's own, is NA.
// Numbers are written so that they read back to the value the report shows.
std::vector<std::string> csvFields(const ReportTable& table, int32_t row, int32_t nexpcols);

// The shortest text that reads back to x, or NA when x is not finite: every
// real of the companions' CSV files.
std::string csvReal(double x);

// One CSV line of the fields, ended by "\n" (no field needs quoting).
void writeCsvLine(FILE* out, const std::vector<std::string>& fields);

// The codes of the warnings about the network of h (warningCode), joined by
// ";" in the order of warnings; empty when there are none.
std::string warningCodes(const std::vector<Warning>& warnings, int32_t h);

// Creates path exclusively (an existing file, link or directory is never
// touched) and writes the header and every row of table, with as many
// exponent columns as the report has lagged inputs when it holds exponents
// and none otherwise, and last the column warnings (warningCodes of the
// row's network), then with bds (one test per row of table) the columns of
// bdsHeader. Returns false with why naming the file; a file this call
// created and could not finish is removed.
bool writeCsv(const std::string& path, const ReportTable& table, const std::vector<Warning>& warnings,
              std::string& why, const std::vector<BdsTest>* bds = nullptr);

}  // namespace tarno::summary
