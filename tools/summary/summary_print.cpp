// The summary as text: fixed-width columns, NA for missing values, the SIC
// choice marked, a legend, a one-line verdict on the chosen model, the warnings.
#include "summary_print.h"

#include <cmath>
#include <string>

namespace tarno::summary {

namespace {

// Prints the report table as aligned text and words a verdict on the model that sicChoice picks.
// printSummary writes the heading, one line per row and the legend, then hands over to
// printVerdict, which tests that model again and words the result by its Newey/West p-values. The
// verdict may point to warnings "below", which printSummary does not print itself, so
// printWarnings has to be called after it on the same stream.
constexpr double level = 0.05;  // the level of the verdict's one-sided tests

// x under the printf conversion fmt in width w, or NA right-justified when x is not finite.
std::string cell(const char* fmt, int w, double x) {
  char buf[64];
  // fmt must take its width as an int through "*" and then one double: "%*.4f" with w = 11 and x =
  // -17.0134 gives three blanks and the number.
  if (std::isfinite(x))
    std::snprintf(buf, sizeof buf, fmt, w, x);
  else
    std::snprintf(buf, sizeof buf, "%*s", w, std::isnan(x) ? "NA" : (x < 0 ? "-Inf" : "Inf"));
  return buf;
}

// An integer right-justified in width w.
std::string intCell(int w, long v) {
  char buf[32];
  // The width is a minimum: a longer number is printed whole and shifts the rest of its line.
  std::snprintf(buf, sizeof buf, "%*ld", w, v);
  return buf;
}

// The error under kernel k of the row's largest exponent. imax counts from 1, so imax = 3 reads
// exps[2]; with imax = 0 there is no exponent to index and the cell shows NA.
std::string seCell(const ModelRow& row, const RowTest& t, int32_t k) {
  return cell("%*.7f", 11, t.imax > 0 ? row.exps[t.imax - 1].se[k] : std::nan(""));
}

// The verdict on the model of smallest SIC.
void printVerdict(FILE* out, const ReportTable& table, const std::vector<Warning>& warnings) {
  const int32_t best = sicChoice(table);
  if (best < 0) {
    std::fprintf(out, "\nVerdict: no SIC is a number: no model can be chosen.\n");
    return;
  }
  const ModelRow& row = table.rows[size_t(best)];
  if (row.h == 0) {
    std::fprintf(out, "\nVerdict: SIC chooses the mean-only baseline: no network improves enough on a constant.\n");
    return;
  }
  // The line is left open here; whichever branch follows completes the sentence and ends the line.
  std::fprintf(out, "\nVerdict: SIC chooses h = %d", row.h);
  const RowTest t = testRow(row);
  // This is asked before the p-values are looked at, so a model with such a reason gets no verdict
  // even when its t is a number.
  const std::string untestable = untestableReason(warnings, row.h);
  if (!untestable.empty()) {
    std::fprintf(out, ", which is not testable: %s No verdict.\n", untestable.c_str());
    // The network of smallest SIC that can carry a test, named for the reader to judge.
    int32_t other = -1;
    for (int32_t r = 0; r < int32_t(table.rows.size()); ++r) {
      const ModelRow& o = table.rows[size_t(r)];
      // A NaN SIC has to be skipped here: comparisons with NaN are false, so once taken as other
      // it could not be replaced by a later row.
      if (o.h == 0 || o.nexp == 0 || std::isnan(o.sic) || std::isnan(testRow(o).t[kernelNW])) continue;
      if (!untestableReason(warnings, o.h).empty()) continue;
      // The strict comparison keeps the earlier row on a tie, which is the network with fewer
      // hidden units.
      if (other < 0 || o.sic < table.rows[size_t(other)].sic) other = r;
    }
    if (other >= 0) {
      std::fprintf(out, "         The smallest SIC with a test is h = %d (its row above); it is not the SIC choice.\n",
                   table.rows[size_t(other)].h);
    }
    // Returning here also leaves out the note on SE(NW) and the pointer to the warnings.
    return;
  }
  if (row.nexp == 0) {
    std::fprintf(out, " (the report has no exponents for it).\n");
  } else if (std::isnan(t.t[kernelNW])) {
    // NaN is caught before the comparisons below, which would both be false and report "not
    // different from 0" for a test that was not made.
    std::fprintf(out, "; its largest exponent has no usable Newey/West error: no test.\n");
  } else if (t.pPos[kernelNW] < level) {
    std::fprintf(out, "; lambda_max = %.4f, t = %.2f, p = %.3g for H0 lambda_max <= 0: evidence of chaos at the 5%% level.\n",
                 t.lmax, t.t[kernelNW], t.pPos[kernelNW]);
  } else if (t.pNeg[kernelNW] < level) {
    std::fprintf(out, "; lambda_max = %.4f, t = %.2f, p = %.3g for H0 lambda_max >= 0: no chaos at the 5%% level.\n",
                 t.lmax, t.t[kernelNW], t.pNeg[kernelNW]);
  } else {
    std::fprintf(out, "; lambda_max = %.4f, t = %.2f: not different from 0 at the 5%% level.\n", t.lmax,
                 t.t[kernelNW]);
  }
  if (!std::isnan(t.t[kernelNW])) {
    std::fprintf(out, "         SE(NW) is the error of this one fit: fits of equal quality from other seeds can lie\n"
                      "         much further apart. For that spread, fit over seeds (tarno-study init ... --seeds 1-8):\n"
                      "         its verdict line gives the median and range of the seeds' choices.\n");
  }
  bool network = false, scale = false;
  for (const Warning& w : warnings) {
    network = network || w.h == row.h;
    // An Unscaled warning counts whatever its h, as it is worded as one about the baseline; other
    // kinds count only for the chosen network.
    scale = scale || w.kind == WarningKind::Unscaled;
  }
  if (network || scale) {
    const std::string about = network ? "h = " + std::to_string(row.h) + (scale ? " and the baseline" : "") : "the baseline";
    std::fprintf(out, "         But see the warnings about %s below.\n", about.c_str());
  }
}

}  // namespace

void printSummary(FILE* out, const ReportTable& table, const std::vector<Warning>& warnings) {
  std::fprintf(out, "Report %s: %d observations, %d lagged inputs, hidden units %d to %d%s\n\n", table.path.c_str(),
               table.ntobs, table.nlag, table.hmin, table.hmax,
               table.complete ? "" : " (not every network is there yet)");
  const bool ex = table.hasExponents;
  // These headings are spaced by hand to the widths of the cells below (6, 5, 7, 13, 13 and 11
  // characters), so a changed width needs a changed heading.
  std::fprintf(out, "     h   nw  ntobs          MSE          SIC       dSIC");
  if (ex) std::fprintf(out, "   lambda_max(i)     SE(NW)     SE(PZ)     SE(QS)      t(NW)    p(H0>=0)   p(H0<=0)");
  std::fprintf(out, "\n");
  const int32_t best = sicChoice(table);
  for (int32_t r = 0; r < int32_t(table.rows.size()); ++r) {
    const ModelRow& row = table.rows[size_t(r)];
    // When no SIC is a number, best is negative and no row gets the star.
    std::string line = std::string(r == best ? "  * " : "    ") + intCell(2, row.h) + intCell(5, row.nw) +
                       intCell(7, table.ntobs) + cell("%*.6g", 13, row.mse) + cell("%*.6g", 13, row.sic) +
                       cell("%*.4f", 11, sicDistance(table, r));
    // The baseline's line ends after dSIC, as it has no exponents to show.
    if (ex && row.h > 0) {
      const RowTest t = testRow(row);
      // The value and its index in 14 columns: "(i)" or "(ii)" after the number.
      const std::string index = t.imax > 0 ? "(" + std::to_string(t.imax) + ")" : "   ";
      // The number gives up the width its index takes, so both fill 14 columns: "(3)" leaves 11
      // for the number, "(12)" leaves 10. Three blanks stand in when there is no index.
      line += "  " + cell("%*.7f", int(14 - index.size()), t.lmax) + index + seCell(row, t, kernelNW) + seCell(row, t, kernelPZ) + seCell(row, t, kernelQS) +
              cell("%*.3f", 11, t.t[kernelNW]) + cell("%*.3g", 12, t.pNeg[kernelNW]) +
              cell("%*.3g", 11, t.pPos[kernelNW]);
    }
    std::fprintf(out, "%s\n", line.c_str());
  }
  std::fprintf(out, "\n  * smallest SIC; dSIC = SIC minus the smallest; h = 0 is the mean-only baseline.\n");
  if (ex) {
    std::fprintf(out,
                 "  lambda_max(i): the largest exponent and its index i, with its three HAC errors;\n"
                 "  t(NW) = lambda_max / SE(NW); p(H0>=0) = P(Z <= t): small rejects lambda_max >= 0 (no chaos);\n"
                 "  p(H0<=0) = P(Z >= t): small rejects lambda_max <= 0 (evidence of chaos); Z standard normal.\n");
  }
  printVerdict(out, table, warnings);
}

void printWarnings(FILE* out, const std::vector<Warning>& warnings) {
  if (warnings.empty()) {
    std::fprintf(out, "\nWarnings: none.\n");
    return;
  }
  std::fprintf(out, "\nWarnings:\n");
  for (const Warning& w : warnings) std::fprintf(out, "  %s\n", w.text.c_str());
}

}  // namespace tarno::summary
