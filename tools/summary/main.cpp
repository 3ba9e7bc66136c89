// tarno-summary: the verdict of a tarno run from its report, as a table with
// the test for chaos and warnings, and on request as a CSV file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "diagnostics_file.h"
#include "report_table.h"
#include "summary_csv.h"
#include "summary_print.h"
#include "verdict.h"

namespace {

constexpr int exitRefused = 1;    // a bad command line
constexpr int exitFileError = 2;  // a file that cannot be read, or a CSV file that exists or cannot be written

const char usage[] =
    "Usage: tarno-summary REPORT [--csv FILE] [--diagnostics FILE]\n"
    "  REPORT             a tarno report file, finished or still being written\n"
    "  --csv FILE         also write the table as CSV to FILE (created new, never overwritten)\n"
    "  --diagnostics FILE the solver diagnostics file of the same run (TARNO_DIAGNOSTICS):\n"
    "                     warns about fits that stopped at an iteration or evaluation limit,\n"
    "                     and with the run's fit-quality facts names the networks whose\n"
    "                     exponents rest on the floor of the logarithm (not testable)\n";

[[noreturn]] void fail(int status, const std::string& message) {
  std::fprintf(stderr, "tarno-summary: %s\n", message.c_str());
  std::exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarno::summary;
  std::string report, csv, diagnostics;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (a == "--csv" || a == "--diagnostics") {
      if (i + 1 == argc) fail(exitRefused, a + " needs a file name\n" + usage);
      std::string& dest = a == "--csv" ? csv : diagnostics;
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

  const std::vector<Warning> warnings = findWarnings(table, diag);
  printSummary(stdout, table, warnings);
  printWarnings(stdout, warnings);
  std::fflush(stdout);
  if (!csv.empty() && !writeCsv(csv, table, warnings, why)) fail(exitFileError, why);
  return 0;
}
