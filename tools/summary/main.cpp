// tarno-summary: the verdict of a tarno run from its report, as a table with
// the test for chaos and warnings, and on request as a CSV file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bds_test.h"
#include "denoised_note.h"
#include "diagnostics_file.h"
#include "fitted_file.h"
#include "report_table.h"
#include "summary_csv.h"
#include "summary_print.h"
#include "verdict.h"

namespace {

constexpr int exitRefused = 1;    // a bad command line
constexpr int exitFileError = 2;  // a file that cannot be read, or a CSV file that exists or cannot be written

const char usage[] =
    "Usage: tarno-summary REPORT [--csv FILE] [--diagnostics FILE] [--fitted FILE]\n"
    "  REPORT             a tarno report file, finished or still being written\n"
    "  --csv FILE         also write the table as CSV to FILE (created new, never overwritten)\n"
    "  --diagnostics FILE the solver diagnostics file of the same run (TARNO_DIAGNOSTICS):\n"
    "                     warns about fits that stopped at an iteration or evaluation limit,\n"
    "                     and with the run's fit-quality facts names the networks whose\n"
    "                     exponents rest on the floor of the logarithm (not testable)\n"
    "  --fitted FILE      the fitted-values file of the same run: the BDS test of the\n"
    "                     residuals of the SIC choice (m = 2, 3, eps = their sd) in a line,\n"
    "                     and of every model's in the CSV (columns bds2, bds2_p, bds3, bds3_p;\n"
    "                     the baseline's residuals are the targets less their mean)\n";

[[noreturn]] void fail(int status, const std::string& message) {
  std::fprintf(stderr, "tarno-summary: %s\n", message.c_str());
  std::exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarno::summary;
  std::string report, csv, diagnostics, fitted;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (a == "--csv" || a == "--diagnostics" || a == "--fitted") {
      if (i + 1 == argc) fail(exitRefused, a + " needs a file name\n" + usage);
      std::string& dest = a == "--csv" ? csv : a == "--fitted" ? fitted : diagnostics;
      if (!dest.empty()) fail(exitRefused, a + " given twice");
      dest = argv[++i];
      if (dest.empty()) fail(exitRefused, a + " needs a file name");
    } else if (a.size() > 1 && a[0] == '-') {
      fail(exitRefused, "unknown option " + a + "\n" + usage);
    } else if (report.empty()) {
      report = a;
    } else {
      fail(exitRefused, "one report at a time: " + a + " is a second one\n" + usage);
    }
  }
  if (report.empty()) fail(exitRefused, std::string("no report given\n") + usage);

  std::string why;
  ReportTable table;
  if (!readReport(report, table, why)) fail(exitFileError, why);
  std::vector<FitDiagnostics> diag;
  if (!diagnostics.empty() && !readDiagnostics(diagnostics, diag, why)) fail(exitFileError, why);

  // The BDS test of the SIC choice, and with --csv of every model, where the
  // fitted-values file holds its residuals (a network missing from it, of a
  // run still going, has none).
  const int32_t choice = sicChoice(table);
  std::vector<BdsTest> bds;
  if (!fitted.empty()) {
    std::vector<FittedBlock> blocks;
    if (!readFitted(fitted, blocks, why)) fail(exitFileError, why);
    for (const FittedBlock& b : blocks) {
      if (b.nv != table.nlag + 1 || b.y.size() != size_t(table.ntobs)) {
        fail(exitFileError, fitted + ": a block of " + std::to_string(b.nv - 1) + " lags and " +
                                std::to_string(b.y.size()) + " observations, the report " +
                                std::to_string(table.nlag) + " and " + std::to_string(table.ntobs) +
                                ": not the fitted values of this run");
      }
    }
    for (size_t r = 0; r < table.rows.size(); ++r) {
      std::vector<double> e;
      const bool wanted = !csv.empty() || int32_t(r) == choice;
      bds.push_back(wanted && residualsOf(blocks, table.rows[r].h, table.ntobs, fitted, e, why) ? bdsTest(e)
                                                                                               : BdsTest{});
    }
  }

  const std::vector<Warning> warnings = findWarnings(table, diag);
  printSummary(stdout, table, warnings);
  if (!bds.empty() && choice >= 0) {
    const int32_t h = table.rows[size_t(choice)].h;
    const std::string model = h == 0 ? "the baseline" : "h = " + std::to_string(h);
    if (bds[size_t(choice)].n == 0) {
      std::printf("\nBDS test of the residuals of the SIC choice, %s: %s holds none of its fitted values.\n",
                  model.c_str(), fitted.c_str());
    } else {
      std::printf("\nBDS test of the residuals of the SIC choice, %s: %s.\n", model.c_str(),
                  bdsWords(bds[size_t(choice)]).c_str());
    }
  }
  if (fromDenoisedSeries(table.title)) {
    std::printf("\nDenoised series (nr2 in the title): %s from this run.\n", denoisedUse);
  }
  printWarnings(stdout, warnings);
  std::fflush(stdout);
  if (!csv.empty() && !writeCsv(csv, table, warnings, why, fitted.empty() ? nullptr : &bds)) fail(exitFileError, why);
  return 0;
}
