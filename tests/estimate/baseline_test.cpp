// The mean-only baseline: its records in the report file and on the console,
// the 4-byte rounding of the mean, the degenerate series, and SICVAL.
#include "estimate/baseline.h"
#include "estimate/sicval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "state/run_state.h"
#include "support/console.h"
#include "support/files.h"
#include "support/scratch.h"

namespace tarno {
namespace {

using test::ConsoleCapture;
using test::readFile;
using test::WorkDir;

// Runs BASMOD on the targets with a fresh report file; returns the report's
// content, and the console's in console.
std::string baselineOf(const std::vector<double>& y, std::string& console) {
  ser.ntobs = int32_t(y.size());
  std::copy(y.begin(), y.end(), ser.y);
  ConsoleCapture capture;
  report.create("base.out", 8);
  BASMOD();
  report.close();
  console = capture.text();
  return readFile("base.out");
}

const std::string label = "\n  Hidden   0:         \n     Y Mean, MSE, and SIC: ";

// The three G14.6 fields of the values record, each after two blanks.
std::string fields(const char* mean, const char* mse, const char* sic) {
  for (const char* f : {mean, mse, sic}) EXPECT_EQ(std::string(f).size(), 14u) << f;
  return std::string("  ") + mean + "  " + mse + "  " + sic;
}

// One baseline case: the targets and the three values its records show.
struct BaselineCase {
  const char* name;
  std::vector<double> y;
  std::string values;
};

// The baseline of the case's targets writes the same records to the report
// file and to the console.
void expectBaseline(const BaselineCase& c) {
  SCOPED_TRACE(c.name);
  WorkDir dir;
  std::string console;
  const std::string expected = label + c.values + "\n";
  EXPECT_EQ(baselineOf(c.y, console), expected);
  EXPECT_EQ(console, expected);
}

TEST(Baseline, RecordsGoToTheReportThenTheConsole) {
  const BaselineCase cases[] = {
      // mean 2.5, MSE 30/4 - 6.25 = 1.25, SIC ln 1.25 + ln 4 / 4 = 0.5697171...
      {"1 2 3 4", {1, 2, 3, 4}, fields("   2.50000    ", "   1.25000    ", "  0.569717    ")},
      // The mean 0.1234565 lies just below the tie of six digits as an 8-byte
      // real, and above it as a 4-byte real, which the record shows.
      // MSE 0.1^2, SIC ln 0.01 + ln 2 / 2 = -4.2585966.
      {"4-byte mean", {0.0234565, 0.2234565}, fields("  0.123457    ", "  0.100000E-01", "  -4.25860    ")},
      // Negative targets: mean -2, MSE (1 + 0 + 1) / 3, SIC ln(2/3) + ln 3 / 3 = -0.0392610.
      {"negative", {-3, -2, -1}, fields("  -2.00000    ", "  0.666667    ", " -0.392610E-01")},
      // 1..2000: mean 1000.5, MSE (n^2 - 1) / 12 = 333333.25, SIC ln 333333.25 + ln 2000 / 2000 = 12.720698.
      {"1 to 2000",
       [] {
         std::vector<double> y;
         for (int t = 1; t <= 2000; ++t) y.push_back(t);
         return y;
       }(),
       fields("   1000.50    ", "   333333.    ", "   12.7207    ")},
  };
  for (const BaselineCase& c : cases) expectBaseline(c);
}

TEST(Baseline, ConstantSeriesKeepsTheRunGoing) {
  // MSE exactly 0: its logarithm is -Inf and shows so in the SIC field.
  const BaselineCase cases[] = {
      {"one observation", {3.0}, fields("   3.00000    ", "   0.00000    ", "          -Inf")},
      {"all equal", {5, 5, 5, 5}, fields("   5.00000    ", "   0.00000    ", "          -Inf")},
  };
  for (const BaselineCase& c : cases) expectBaseline(c);
}

TEST(Baseline, MseIsTheMeanSquaredDeviationFromTheMean) {
  // The mean of the squares minus the square of the mean cancels for targets
  // far from zero: 0.1 three times left it a tiny negative number (SIC NaN),
  // the Henon-like values below plus 1e8 left it negative. The MSE is
  // (1/n) sum (y_t - m)^2 around the running mean, never below zero.
  const BaselineCase cases[] = {
      // The running mean is 0.10000000000000002, one step above 0.1: each
      // deviation is -2.78e-17, MSE 1.925930E-34, SIC ln MSE + ln 3 / 3 = -77.26628.
      {"0.1 three times", {0.1, 0.1, 0.1}, fields("  0.100000    ", "  0.192593E-33", "  -77.2663    ")},
      // Deviations -1, 0, 1 around 1e8: MSE 2/3, SIC ln(2/3) + ln 3 / 3.
      {"level 1e8", {1e8 - 1, 1e8, 1e8 + 1}, fields("  0.100000E+09", "  0.666667    ", " -0.392610E-01")},
      // Deviations -0.25, 0.25 around 1e12: MSE 0.0625, SIC ln 0.0625 + ln 2 / 2.
      {"level 1e12", {1e12 - 0.25, 1e12 + 0.25}, fields("  0.100000E+13", "  0.625000E-01", "  -2.42602    ")},
  };
  for (const BaselineCase& c : cases) expectBaseline(c);
}

TEST(Baseline, SicOfAModelWithKParameters) {
  const struct {
    double mse;
    int32_t k, n;
    double sic;
  } cases[] = {
      {1.25, 1, 4, 0.5697171415941824},       // ln 1.25 + ln 4 / 4
      {1.0, 13, 100, 0.598672124178452},      // 13 ln 100 / 100
      {0.5, 441, 7000, -0.13536625859358586}, // ln 0.5 + 441 ln 7000 / 7000
      {2.0, 0, 1, 0.6931471805599453},        // ln 2
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(SICVAL(c.mse, c.k, c.n), c.sic, 1e-15) << c.mse << " " << c.k << " " << c.n;
  }
}

}  // namespace
}  // namespace tarno
