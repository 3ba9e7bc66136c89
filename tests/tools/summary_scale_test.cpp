// tarno-summary on a series far from unit scale (the baseline's MSE outside
// 0.1..10) and the verdict's note that its error is that of one fit.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report_fixture.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarno::test {
namespace {

const std::string summary = TARNO_SUMMARY;

TEST(SummaryScale, ABaselineMseOutsideATenthToTenIsWarnedOnTheBaselineRow) {
  const struct {
    const char* mse;  // the baseline's G14.6 text
    bool warned;
  } cases[] = {{"  0.999990E-01", true}, {"  0.100000    ", false}, {"  0.518184    ", false},
               {"   10.0000    ", false}, {"   10.0001    ", true},  {"   63.0837    ", true},
               {"  0.123457E+07", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mse);
    ScratchDir dir;
    // The network's MSE is a hundredth of the baseline's, so no other warning is due.
    const double base = std::stod(c.mse);
    char mse[32];
    std::snprintf(mse, sizeof mse, "%14.6g", base / 100.0);
    dir.put("run.out", fixtureReport(500, 1, 1, 1, c.mse, "   10.0000    ",
                                     {{1, mse, "  -1.50000    ",
                                       {{fixed17(0.4), fixed17(0.01), fixed17(0.01), fixed17(0.01)}}}}));
    const ProcessRun r = runProcess(dir, summary, {"run.out", "--csv", "run.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::map<std::string, std::string>> rows = csvRows(dir.get("run.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("warnings"), c.warned ? "unscaled" : "");
    EXPECT_EQ(rows[1].at("warnings"), "");
    const size_t w = r.out.find("\n  baseline: MSE ");
    EXPECT_EQ(w != std::string::npos, c.warned) << r.out;
    if (c.warned) {
      EXPECT_NE(r.out.find("is outside 0.1..10: the series is far from unit scale", w), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("         But see the warnings about the baseline below."), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find("Warnings: none."), std::string::npos) << r.out;
    }
  }
}

TEST(SummaryScale, TheVerdictPointsToTheWarningsAboutItsNetworkAndTheBaseline) {
  // The network's MSE is above the baseline's (no_better) on an unscaled series.
  ScratchDir dir;
  dir.put("run.out", fixtureReport(500, 1, 1, 1, "   63.0837    ", "   4.14713    ",
                                   {{1, "   126.000    ", "  -1.50000    ",
                                     {{fixed17(0.4), fixed17(0.01), fixed17(0.01), fixed17(0.01)}}}}));
  const ProcessRun r = runProcess(dir, summary, {"run.out", "--csv", "run.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("         But see the warnings about h = 1 and the baseline below.\n"), std::string::npos) << r.out;
  const std::vector<std::map<std::string, std::string>> rows = csvRows(dir.get("run.csv"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("warnings"), "unscaled");
  EXPECT_EQ(rows[1].at("warnings"), "no_better");
}

TEST(SummaryScale, AVerdictWithATestSaysItsErrorIsOfOneFitAndHowToGetTheSpread) {
  const std::string note =
      "         SE(NW) is the error of this one fit: fits of equal quality from other seeds can lie\n"
      "         much further apart. For that spread, fit over seeds (tarno-study init ... --seeds 1-8):\n"
      "         its verdict line gives the median and range of the seeds' choices.\n";
  const struct {
    const char* name;
    std::vector<FixtureNetwork> nets;
    bool noted;
  } cases[] = {
      {"chaos", {{1, "  0.190281    ", "  -1.50000    ", {{fixed17(0.4), fixed17(0.01), fixed17(0.01), fixed17(0.01)}}}},
       true},
      {"undecided", {{1, "  0.190281    ", "  -1.50000    ", {{fixed17(0.001), fixed17(0.01), fixed17(0.01), fixed17(0.01)}}}},
       true},
      {"no error", {{1, "  0.190281    ", "  -1.50000    ", {{fixed17(0.4), "NA", "NA", "NA"}}}}, false},
      {"no exponents", {{1, "  0.190281    ", "  -1.50000    ", {}}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.put("run.out", fixtureReport(500, 1, 1, 1, "  0.518184    ", "  -0.652544   ", c.nets));
    const ProcessRun r = runProcess(dir, summary, {"run.out"});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t verdict = r.out.find("\nVerdict: SIC chooses h = 1");
    ASSERT_NE(verdict, std::string::npos) << r.out;
    const size_t end = r.out.find("\n", verdict + 1);
    EXPECT_EQ(r.out.compare(end + 1, note.size(), note) == 0, c.noted) << r.out;
  }
}

}  // namespace
}  // namespace tarno::test
