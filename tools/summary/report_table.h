// A tarno report read back into a table: the run's counts, the baseline and
// one row per fitted network with its criteria and its exponents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarno::summary {

constexpr int32_t maxexp = 20;  // exponents of one network: at most the lagged inputs of a run

// A value of the report that is not a number to use ("NA", asterisks of a
// field too narrow, a NaN) reads as NaN; "Inf" and "-Inf" read as infinities.

// One exponent of a network as its block prints it: the value and its
// Newey/West, Parzen and quadratic spectral standard errors.
struct Exponent {
  double lambda;
  double se[3];  // se[kernelNW], se[kernelPZ], se[kernelQS]; NaN where the report shows "NA"
};
constexpr int32_t kernelNW = 0;
constexpr int32_t kernelPZ = 1;
constexpr int32_t kernelQS = 2;

// One model of the run: the baseline (h = 0, one parameter) or a fitted network.
struct ModelRow {
  int32_t h = 0;       // hidden units; 0 for the baseline
  int32_t nw = 1;      // estimated parameters: h (nlag + 1) + h + 1 weights, 1 for the baseline
  double mse = 0.0;    // MSE and SIC as printed (six significant digits)
  double sic = 0.0;
  int32_t nexp = 0;    // exponents read: 0 for the baseline, without exponents, or when cut
  Exponent exps[maxexp] = {};  // in printed order, exps[0] is lambda(1)
  bool cut = false;    // the report ends inside this network's exponent block: none of it is kept
  long line = 0;       // line of the report where the row's record stands (1-based)
};

// What a report holds, as far as it goes.
struct ReportTable {
  std::string path;       // the report's name, as given
  std::string title;      // the run's title without the blanks around it
  int32_t ntobs = 0;      // "Number of Observations"
  int32_t nlag = 0;       // "Number of Inputs": lagged inputs
  int32_t hmin = 0;       // "Number of Hiddens": the range asked for
  int32_t hmax = 0;
  bool hasBaseline = false;
  double mean = 0.0;      // the baseline's mean of the targets
  // The baseline first (when the report holds it), then the networks in the
  // order of the report (increasing h).
  std::vector<ModelRow> rows;
  bool hasExponents = false;  // at least one exponent block was read
  // Every network of the range hmin..hmax (h >= 1) has its row, with its
  // block of exponents when the run computes them.
  bool complete = false;
};

// Reads the report at path into table. A report that a run is still writing,
// or one that stopped, is read as far as it goes: a last line without its
// line end is cut off and not read, and a network whose exponent block is cut
// off by the end of the file keeps its criteria and is marked cut. Returns false with why (naming the file, and the line where it
// applies) when the file cannot be read, holds a NUL byte or a line over 1024
// characters, lacks the header's counts, or holds a record that is not one
// of a tarno report in its place; table is then incomplete.
bool readReport(const std::string& path, ReportTable& table, std::string& why);

}  // namespace tarno::summary
