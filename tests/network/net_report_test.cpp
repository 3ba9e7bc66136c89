// The per-network report: the records of the fitted-values, derivatives and
// parameter files, the summary line in the report file and on the console,
// and the stop when the report file has gone.
#include "network/net_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "network/network.h"
#include "state/run_state.h"
#include "support/console.h"
#include "support/files.h"
#include "support/scratch.h"
#include "support/series.h"

namespace tarno {
namespace {

using test::consoleToStderr;
using test::freeReals;
using test::ScratchDir;
using test::setNetwork;

// Result files in a fresh folder; the report file holds one line beforehand.
class NetReport : public ::testing::Test {
 protected:
  ScratchDir dir;

  void SetUp() override {
    dir.field(rset.outfile, namelen, "report.out");
    dir.field(rset.parfile, namelen, "param.out");
    dir.field(rset.fitfile, namelen, "fitted.out");
    dir.field(rset.derfile, namelen, "deriv.out");
    std::FILE* f = std::fopen(dir.path("report.out").c_str(), "w");
    std::fputs("earlier line\n", f);
    std::fclose(f);
    rset.parsw = rset.fitsw = rset.dersw = 1;
    rset.lesw = 0;
    parf.create(rset.parfile, namelen);
    fitf.create(rset.fitfile, namelen);
    derf.create(rset.derfile, namelen);
  }
  void TearDown() override { closeFiles(); }
  void closeFiles() {
    parf.close();
    fitf.close();
    derf.close();
  }

  // Runs netReport and returns its console output.
  std::string report() {
    testing::internal::CaptureStdout();
    netReport();
    std::string out = testing::internal::GetCapturedStdout();
    closeFiles();
    return out;
  }
};

// Two lagged inputs equal at every observation and input weights (0, 1, -1):
// the pre-activation is 0, a = 0.5, yhat = beta0 + 0.5 beta1 = 1.25, and the
// derivatives are 0.25 beta1 (1, -1) = (0.125, -0.125).
void setThreeObservations() {
  setNetwork(1, {{0.3, 0.3}, {-1.0, -1.0}, {2.0, 2.0}}, {1.5, 2.0, -0.75});
  const double w[5] = {1.0, 0.5, 0.0, 1.0, -1.0};
  for (int32_t k = 0; k < 5; ++k) wfit[k] = w[k];
}

TEST_F(NetReport, RecordsOfOneNetwork) {
  setThreeObservations();
  const std::string console = report();

  // e = 0.25, 0.75, -2: MSE = 1.5416667, SIC = ln(MSE) + 5 ln(3) / 3 = 2.2638845.
  const std::string summary = "  Hiddens  1:       MSE =    1.54167          SIC =    2.26388    ";
  EXPECT_EQ(console, summary + "\n");
  EXPECT_EQ(dir.lines("report.out"), (std::vector<std::string>{"earlier line", "", summary, ""}));

  const std::vector<std::string> fitted = {
      "",
      "  One-Step Forecast: (Inputs =  3 , Hiddens =  1)",
      std::string(15, ' ') + " Y_t           Yhat_t         e_t",
      "         1    1.50000        1.25000       0.250000    ",
      "         2    2.00000        1.25000       0.750000    ",
      "         3  -0.750000        1.25000       -2.00000    ",
  };
  EXPECT_EQ(dir.lines("fitted.out"), fitted);

  // With lesw 0 the derivatives file gets the header only.
  EXPECT_EQ(dir.lines("deriv.out"), (std::vector<std::string>{"", "   Derivatives: (Inputs=  3 , Hiddens =  1)"}));

  const auto par = dir.lines("param.out");
  ASSERT_EQ(par.size(), 4u);
  EXPECT_EQ(par[0], "  NLS Est.:        ntobs     nv     nq     nw");
  EXPECT_EQ(par[1], std::string(17, ' ') + "      3      3      1      5");
  EXPECT_EQ(freeReals({par[2], par[3]}), (std::vector<double>{1.0, 0.5, 0.0, 1.0, -1.0}));
}

TEST_F(NetReport, DerivativesWithTheExponentSwitch) {
  setThreeObservations();
  rset.lesw = 1;
  report();
  rset.lesw = 0;
  const std::string row = "  0.12500      -0.12500    ";
  EXPECT_EQ(dir.lines("deriv.out"), (std::vector<std::string>{"", "   Derivatives: (Inputs=  3 , Hiddens =  1)",
                                                               "      1 " + row, "      2 " + row,
                                                               "      3 " + row}));
  for (int32_t t = 0; t < 3; ++t) {
    EXPECT_EQ(deriv[dpos(t, 1)], 0.125);
    EXPECT_EQ(deriv[dpos(t, 2)], -0.125);
  }
  // The exponent block follows the summary line; the report ends with an empty record.
  const auto lines = dir.lines("report.out");
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[2].substr(0, 14), "  Hiddens  1: ");
  EXPECT_EQ(lines[3], "     Lyapunov Exponents:");
  EXPECT_EQ(lines.back(), "");
}

// nlag equal lagged inputs and one hidden unit with input weights 0 on the
// constant and +1, -1, +1, ... on the lags (the last 0 when nlag is odd): the
// pre-activation is 0 and the derivatives are 0.25 * 0.5 = 0.125 times the
// lag weights (G13.5 writes the zero as F9.4 and four blanks).
void setAlternatingLags(int32_t nlag) {
  std::vector<std::vector<double>> rows(2, std::vector<double>(nlag, 0.5));
  setNetwork(1, rows, {0.0, 0.0});
  int32_t k = 0;
  wfit[k++] = 0.0;
  wfit[k++] = 0.5;
  wfit[k++] = 0.0;
  for (int32_t m = 1; m <= nlag; ++m) wfit[k++] = (m % 2 == 1) ? 1.0 : -1.0;
  if (nlag % 2 == 1) wfit[k - 1] = 0.0;  // an even count of +1 and -1 keeps the pre-activation 0
}

TEST_F(NetReport, FiveLaggedInputsLeaveAnEmptyLineAfterEachRecord) {
  setAlternatingLags(5);
  rset.lesw = 1;
  report();
  rset.lesw = 0;
  const std::string p = "  0.12500    ", n = " -0.12500    ", z = "   0.0000    ";
  const std::string rec = p + " " + n + " " + p + " " + n + " " + z;
  EXPECT_EQ(dir.lines("deriv.out"), (std::vector<std::string>{"", "   Derivatives: (Inputs=  6 , Hiddens =  1)",
                                                               "      1 " + rec, "", "      2 " + rec, ""}));
}

TEST_F(NetReport, SevenLaggedInputsContinueOnASecondLine) {
  setAlternatingLags(7);
  rset.lesw = 1;
  report();
  rset.lesw = 0;
  const std::string p = "  0.12500    ", n = " -0.12500    ", z = "   0.0000    ";
  const std::string first = p + " " + n + " " + p + " " + n + " " + p;
  const std::string second = std::string(8, ' ') + n + " " + z;
  EXPECT_EQ(dir.lines("deriv.out"),
            (std::vector<std::string>{"", "   Derivatives: (Inputs=  8 , Hiddens =  1)", "      1 " + first, second,
                                      "      2 " + first, second}));
}

TEST_F(NetReport, SwitchesOffWriteNothingToTheirFiles) {
  setThreeObservations();
  rset.parsw = rset.fitsw = rset.dersw = 0;
  rset.lesw = 1;  // derivatives computed, but no derivatives file
  report();
  rset.lesw = 0;
  EXPECT_TRUE(dir.lines("param.out").empty());
  EXPECT_TRUE(dir.lines("fitted.out").empty());
  EXPECT_TRUE(dir.lines("deriv.out").empty());
  EXPECT_EQ(deriv[dpos(2, 2)], -0.125);
}

TEST_F(NetReport, RemovedReportFileStopsTheRun) {
  setThreeObservations();
  std::remove(dir.path("report.out").c_str());
  const std::string name = dir.path("report.out");
  EXPECT_EXIT((consoleToStderr(), netReport()), testing::ExitedWithCode(2),
              testing::HasSubstr("File error: cannot reopen result file " + name + ":"));
}

}  // namespace
}  // namespace tarno
