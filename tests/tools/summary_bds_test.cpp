// The BDS test of a model's residuals: against R's tseries on a run's
// fitted-values file, its size and power on independent and GARCH series, the
// files it refuses, and collect's columns against tarno-summary's of the same run.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bds_test.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/series.h"
#include "study_tools.h"

namespace tarno::test {
namespace {

const std::string summaryTool = TARNO_SUMMARY;
const std::string studyTool = TARNO_STUDY;
const std::string fixtures = FIXTURES_DIR;

// GARCH(1,1) innovations: h(t) = 0.1 + 0.1 e(t-1)^2 + 0.8 h(t-1), e = sqrt(h) z.
std::vector<double> garch(std::mt19937_64& g, int n) {
  std::normal_distribution<double> z(0.0, 1.0);
  std::vector<double> e;
  double h = 1.0, last = 0.0;
  for (int t = 0; t < n + 200; ++t) {
    h = 0.1 + 0.1 * last * last + 0.8 * h;
    last = std::sqrt(h) * z(g);
    if (t >= 200) e.push_back(last);
  }
  return e;
}

TEST(BdsTest, AgreesWithRsTseriesOnTheResidualsOfARun) {
  // bds.fit and bds.out: tarno with 1 lag and 1..2 hidden units on 301 values
  // of a GARCH(1,1) series. The reference: bds.test(e, m = 3, eps = sd(e)) of
  // R's tseries 0.10-53 on the e_t column of each block, and on Y_t less its
  // mean for the baseline, as the file shows them, computed once.
  const struct {
    int h;
    double stat2, stat3, p2, p3;
  } r[] = {{0, 1.795637193, 2.821196112, 0.0725522366, 0.004784494396},
           {1, 1.656691142, 2.463513872, 0.09758193487, 0.01375825715},
           {2, 1.565991572, 2.708670633, 0.1173505902, 0.00675533651}};
  ScratchDir dir;
  dir.put("bds.out", fileBytes(fixtures + "/bds.out"));
  dir.put("bds.fit", fileBytes(fixtures + "/bds.fit"));
  const ProcessRun run = runProcess(dir, summaryTool, {"bds.out", "--fitted", "bds.fit", "--csv", "s.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = csvRows(dir.get("s.csv"));
  ASSERT_EQ(rows.size(), std::size(r));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].at("h"), std::to_string(r[i].h));
    // R prints 10 significant digits.
    EXPECT_NEAR(std::stod(rows[i].at("bds2")), r[i].stat2, 1e-9 * std::fabs(r[i].stat2));
    EXPECT_NEAR(std::stod(rows[i].at("bds3")), r[i].stat3, 1e-9 * std::fabs(r[i].stat3));
    EXPECT_NEAR(std::stod(rows[i].at("bds2_p")), r[i].p2, 1e-9 * r[i].p2);
    EXPECT_NEAR(std::stod(rows[i].at("bds3_p")), r[i].p3, 1e-9 * r[i].p3);
  }
  // The line of the SIC choice, the baseline.
  EXPECT_NE(run.out.find("BDS test of the residuals of the SIC choice, the baseline: 300 residuals, eps = sd = "),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("m = 2: 1.796 (p = 0.0726), m = 3: 2.821 (p = 0.00478): independence rejected at 5 %: the "
                         "model leaves dependence that it does not model (no evidence of chaos by itself)."),
            std::string::npos)
      << run.out;
  // Without --fitted the CSV keeps its columns.
  const ProcessRun plain = runProcess(dir, summaryTool, {"bds.out", "--csv", "plain.csv"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(csvRows(dir.get("plain.csv"))[0].count("bds2"), 0u);
  EXPECT_EQ(plain.out.find("BDS"), std::string::npos);
}

TEST(BdsTest, RejectsGarchAndKeepsItsSizeOnIndependentValues) {
  // 10 series of 1000 values each: GARCH(1,1), whose values are uncorrelated
  // but dependent, and independent Gaussian values. A rejection: p <= 0.05 at
  // m = 2 or 3.
  std::mt19937_64 g(2024);
  std::normal_distribution<double> z(0.0, 1.0);
  int garchRejected = 0, iidRejected = 0;
  for (int s = 0; s < 10; ++s) {
    garchRejected += summary::bdsRejects(summary::bdsTest(garch(g, 1000)));
    std::vector<double> e(1000);
    for (double& v : e) v = z(g);
    const summary::BdsTest t = summary::bdsTest(e);
    EXPECT_EQ(t.n, 1000);
    EXPECT_NEAR(t.eps, 1.0, 0.06);
    iidRejected += summary::bdsRejects(t);
  }
  EXPECT_GE(garchRejected, 7);
  EXPECT_LE(iidRejected, 2);
  // Too few values, or all alike: no test.
  for (const std::vector<double>& e : {std::vector<double>{1, 2, 3, 4}, std::vector<double>(50, 3.0)}) {
    const summary::BdsTest t = summary::bdsTest(e);
    EXPECT_TRUE(std::isnan(t.stat[0]) && std::isnan(t.stat[1]) && std::isnan(t.p[0]) && std::isnan(t.p[1]));
    EXPECT_EQ(summary::bdsFields(&t), (std::vector<std::string>{"NA", "NA", "NA", "NA"}));
  }
}

TEST(BdsTest, FittedValuesFilesThatAreRefused) {
  // fixture.fit holds 3 observations of 2 lags for h = 1 and 2; fixture.out
  // is its report. Each case damages one line.
  const std::string good = fileBytes(fixtures + "/fixture.fit");
  const std::vector<std::string> lines = splitLines(good);
  const auto with = [&lines](size_t i, const std::string& text) {
    std::vector<std::string> l = lines;
    l[i] = text;
    return joinLines(l);
  };
  const struct {
    std::string fit;
    std::string message;
  } cases[] = {
      {with(4, "         3  -0.500000      -0.123457E-01  -0.487654    "),
       "x.fit line 5: observation 3 where 2 comes next in the block of 1 hidden units"},
      {with(1, "  One-Step Forecast: (Inputs =  3 , Hidden  =  1)"), "x.fit line 2: \"  One-Step Forecast"},
      {with(4, "         2  -0.500000      -0.123457E-01  nonsense      "), "x.fit line 5: \"         2  -0.5"},
      {with(2, "                Y_t           Yhat_t"), "x.fit line 3: \"                Y_t           Yhat_t\" is not "
                                                     "the column line of a fitted-values block"},
      {with(1, "  One-Step Forecast: (Inputs =  2 , Hiddens =  1)"),
       "x.fit: a block of 1 lags and 3 observations, the report 2 and 3: not the fitted values of this run"},
      {joinLines(std::vector<std::string>(lines.begin(), lines.begin() + 3)),
       "x.fit: the block of 1 hidden units holds no values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    dir.put("fixture.out", fileBytes(fixtures + "/fixture.out"));
    dir.put("x.fit", c.fit);
    const ProcessRun r = runProcess(dir, summaryTool, {"fixture.out", "--fitted", "x.fit"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(BdsStudy, CollectTestsEachChoiceAsTarnoSummaryDoesItsRun) {
  NEED_STUDY_TOOLS();
  // A GARCH series, whose choice is the baseline (residuals: the demeaned
  // series), and a Henon orbit, whose choice is a network: collect's four
  // columns are tarno-summary's for the chosen run's row.
  ScratchDir dir;
  std::mt19937_64 g(7);
  dir.put("garch.txt", seriesText(garch(g, 400)));
  dir.put("henon.txt", seriesText(henonOrbit(400)));
  ProcessRun r = runProcess(dir, studyTool, {"init", "st", "garch.txt", "henon.txt", "--lags", "1-2", "--hidden",
                                             "1-2", "--seeds", "1", "--maxit", "300", "--standardise", "--fitted"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = runProcess(dir, studyTool, {"run", "st", "--jobs", "2"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  r = runProcess(dir, studyTool, {"collect", "st", "--stability", "stab.csv"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto stab = csvRows(dir.get("stab.csv"));
  ASSERT_EQ(stab.size(), 2u);
  EXPECT_EQ(stab[0].at("h"), "0");
  EXPECT_NE(stab[1].at("h"), "0");
  EXPECT_LT(std::stod(stab[1].at("bds2_p")), 0.05) << "a network of 2 lags at most leaves the Henon map's dependence";
  for (const auto& row : stab) {
    SCOPED_TRACE(row.at("series"));
    const std::string done = "st/runs/" + row.at("series") + "-l" + row.at("lags") + "-s" + row.at("best_seed") + "/done";
    const ProcessRun s = runProcess(dir, summaryTool, {done + "/run.out", "--fitted", done + "/run.fit", "--csv",
                                                       row.at("series") + ".csv"});
    ASSERT_EQ(s.status, 0) << s.err;
    bool found = false;
    for (const auto& m : csvRows(dir.get(row.at("series") + ".csv"))) {
      if (m.at("h") != row.at("h")) continue;
      found = true;
      for (const char* c : {"bds2", "bds2_p", "bds3", "bds3_p"}) EXPECT_EQ(m.at(c), row.at(c)) << c;
    }
    EXPECT_TRUE(found);
  }
}

}  // namespace
}  // namespace tarno::test
