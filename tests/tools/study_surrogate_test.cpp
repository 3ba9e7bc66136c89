// The surrogate test of tarno-study: rank and p of hand-made choices with
// known largest exponents, and a whole study in which the surrogates of the
// Henon map are rejected and those of a linear AR(2) process are not.
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "seed_summary.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/series.h"
#include "study_print.h"
#include "study_tools.h"
#include "surrogate_test.h"

namespace tarno::test {
namespace {

using study::FitRecord;
using study::ManifestRun;

const std::string studyTool = TARNO_STUDY;

ManifestRun runOf(const std::string& series, const std::string& original) {
  ManifestRun r;
  r.run = series + "-l1-s1";
  r.series = series;
  r.original = original;
  r.surrogateSeed = original.empty() ? 0 : 7;
  r.lags = 1;
  r.seed = 1;
  r.ntobs = 100;
  r.first = 2;
  r.last = 101;
  r.exponents = true;
  return r;
}

// The baseline of run and one network whose SIC is below the baseline's (so
// it is chosen) with largest exponent lmax: a verdict by the t-test with t = 10 lmax.
std::vector<FitRecord> chosenNetwork(int32_t run, double lmax, bool testable = true) {
  FitRecord base;
  base.run = run;
  base.h = 0;
  base.mse = 1.0;
  base.sic = 0.0;
  base.test.lmax = std::nan("");
  FitRecord net;
  net.run = run;
  net.h = 1;
  net.mse = 0.5;
  net.sic = -1.0;
  net.nexp = 1;
  net.test.imax = 1;
  net.test.lmax = lmax;
  const double t = 10.0 * lmax;
  for (int k = 0; k < 3; ++k) {
    net.test.t[k] = t;
    net.test.pPos[k] = 0.5 * std::erfc(t / std::sqrt(2.0));
    net.test.pNeg[k] = 0.5 * std::erfc(-t / std::sqrt(2.0));
  }
  if (!testable) net.untestable = "every log term at the floor";
  return {base, net};
}

TEST(SurrogateTest, RankAndPOfKnownLargestExponents) {
  // Series x: lambda 0.30; its surrogates 0.10, 0.30 (a tie counts against x),
  // -0.20, a baseline choice (ranks lowest), a not-testable network (counts as
  // the baseline) and one never finished: 5 compared, 1 of them at least 0.30,
  // so rank 2 of 6, p = 2/6. Series y chooses its baseline: its value is the
  // lowest possible and every surrogate ties it or lies above: rank 3 of 3.
  std::vector<ManifestRun> runs = {runOf("x", ""),   runOf("x~1", "x"), runOf("x~2", "x"), runOf("x~3", "x"),
                                   runOf("x~4", "x"), runOf("x~5", "x"), runOf("x~6", "x"), runOf("y", ""),
                                   runOf("y~1", "y"), runOf("y~2", "y")};
  std::vector<FitRecord> fits;
  const auto add = [&fits](const std::vector<FitRecord>& f) { fits.insert(fits.end(), f.begin(), f.end()); };
  add(chosenNetwork(0, 0.30));
  add(chosenNetwork(1, 0.10));
  add(chosenNetwork(2, 0.30));
  add(chosenNetwork(3, -0.20));
  std::vector<FitRecord> baseWins = chosenNetwork(4, 0.9);
  baseWins[1].sic = 1.0;  // above the baseline's: the baseline is chosen
  add(baseWins);
  add(chosenNetwork(5, 0.8, false));
  // x~6 (run 6) has no fits: not finished.
  std::vector<FitRecord> yBase = chosenNetwork(7, 0.5);
  yBase[1].sic = 2.0;
  add(yBase);
  add(chosenNetwork(8, -0.4));
  std::vector<FitRecord> y2 = chosenNetwork(9, 0.2);
  y2[1].sic = 5.0;
  add(y2);
  std::vector<bool> finished(runs.size(), true);
  finished[6] = false;

  const std::vector<study::SeedGroup> groups = study::groupSeeds(runs, fits);
  const std::vector<study::SeriesChoice> choices = study::chooseBySic(runs, finished, fits, groups);
  const std::vector<study::SurrogateTest> tests = study::surrogateTests(runs, fits, groups, choices);
  ASSERT_EQ(tests.size(), 2u);
  const double inf = std::numeric_limits<double>::infinity();

  const study::SurrogateTest& x = tests[0];
  EXPECT_EQ(x.series, "x");
  EXPECT_EQ(x.surrogates, 6);
  EXPECT_EQ(x.compared, 5);
  EXPECT_EQ(x.lmax, 0.30);
  EXPECT_EQ(x.low, -inf);
  EXPECT_EQ(x.high, 0.30);
  EXPECT_EQ(x.rank, 2);
  EXPECT_DOUBLE_EQ(x.p, 2.0 / 6.0);
  EXPECT_FALSE(study::rejectsAt5(x));
  ASSERT_EQ(x.values.size(), 6u);
  EXPECT_EQ(x.values[3], -inf);
  EXPECT_EQ(x.values[4], -inf);
  EXPECT_TRUE(std::isnan(x.values[5]));

  const study::SurrogateTest& y = tests[1];
  EXPECT_EQ(y.series, "y");
  EXPECT_EQ(y.lmax, -inf);
  EXPECT_EQ(y.compared, 2);
  EXPECT_EQ(y.rank, 3);
  EXPECT_DOUBLE_EQ(y.p, 1.0);
}

// The tests of K surrogates with values -0.1 j (j = 1..K) and the series at lmax.
std::vector<study::SurrogateTest> testsOf(int32_t k, double lmax) {
  std::vector<ManifestRun> runs = {runOf("x", "")};
  std::vector<FitRecord> fits = chosenNetwork(0, lmax);
  for (int32_t j = 1; j <= k; ++j) {
    runs.push_back(runOf("x~" + std::to_string(j), "x"));
    for (const FitRecord& f : chosenNetwork(j, -0.1 * j)) fits.push_back(f);
  }
  const std::vector<study::SeedGroup> groups = study::groupSeeds(runs, fits);
  const std::vector<bool> finished(runs.size(), true);
  return study::surrogateTests(runs, fits, groups, study::chooseBySic(runs, finished, fits, groups));
}

TEST(SurrogateTest, RejectionNeedsNineteenSurrogatesAndPAtMostFivePerCentInTheTestMade) {
  // Above every surrogate: p = 1/(K+1), rejected from K = 19 on; two-sided
  // from K = 39, p = 2/(K+1). Below every surrogate: only the two-sided test
  // can reject, and the words say where it lies. In the middle, neither.
  const struct {
    int32_t k;
    double lmax;
    int32_t rank, rankBelow;
    double p;  // of the test made
    bool rejects;
    const char* words;
  } cases[] = {
      {9, 0.5, 1, 10, 0.1, false, "p = 0.1 (rank 1 of 10) from 9 surrogates, which cannot give p below 0.1"},
      {18, 0.5, 1, 19, 1.0 / 19, false, "p = 0.0526 (rank 1 of 19) from 18 surrogates"},
      {19, 0.5, 1, 20, 0.05, true, "p = 0.05 (rank 1 of 20): the linear null is rejected at 5 % (one-sided, upper tail)"},
      {39, 0.5, 1, 40, 0.05, true,
       "p = 0.05 (rank 1 of 40 from above, 40 from below): the linear null is rejected at 5 % (two-sided)"},
      {59, 0.5, 1, 60, 2.0 / 60, true, "p = 0.0333 (rank 1 of 60 from above, 60 from below): the linear null is "
                                       "rejected at 5 % (two-sided)"},
      {9, -5.0, 10, 1, 1.0, false, "lambda_max below every surrogate's; p = 1 (rank 10 of 10) from 9 surrogates"},
      {19, -5.0, 20, 1, 1.0, false, "lambda_max below every surrogate's; p = 1 (rank 20 of 20): the linear null is "
                                    "not rejected at 5 % (one-sided, upper tail; 39 surrogates or more test the "
                                    "lower tail as well)"},
      {39, -5.0, 40, 1, 0.05, true, "lambda_max below every surrogate's; p = 0.05 (rank 40 of 40 from above, 1 from "
                                    "below): the linear null is rejected at 5 % (two-sided)"},
      {39, -1.95, 20, 21, 1.0, false, "p = 1 (rank 20 of 40 from above, 21 from below): the linear null is not "
                                      "rejected at 5 % (two-sided)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.k) + " surrogates, lambda " + std::to_string(c.lmax));
    const auto tests = testsOf(c.k, c.lmax);
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_EQ(tests[0].rank, c.rank);
    EXPECT_EQ(tests[0].rankBelow, c.rankBelow);
    EXPECT_DOUBLE_EQ(tests[0].p, double(c.rank) / (c.k + 1));
    EXPECT_DOUBLE_EQ(tests[0].pBelow, double(c.rankBelow) / (c.k + 1));
    EXPECT_DOUBLE_EQ(study::testP(tests[0]), c.p);
    EXPECT_EQ(study::rejectsAt5(tests[0]), c.rejects);
    EXPECT_EQ(study::twoSided(tests[0]), c.k >= 39);
    EXPECT_EQ(study::surrogateConclusion(tests[0]).rfind(c.words, 0), 0u) << study::surrogateConclusion(tests[0]);
  }
}

TEST(SurrogateStudy, HenonIsRejectedAndALinearProcessIsNot) {
  NEED_STUDY_TOOLS();
  // 300 values each, 2 lags, 1..3 hidden units, one seed, at most 300
  // iterations, 19 surrogates: 40 runs of a fraction of a second. The AR(2) process x(t) = 1.3 x(t-1) -
  // 0.6 x(t-2) + e(t) is linear and Gaussian: the null itself.
  ScratchDir dir;
  dir.put("henon.txt", seriesText(henonOrbit(300)));
  std::mt19937_64 g(11);
  std::normal_distribution<double> e(0.0, 1.0);
  std::vector<double> ar(400, 0.0);
  for (size_t t = 2; t < ar.size(); ++t) ar[t] = 1.3 * ar[t - 1] - 0.6 * ar[t - 2] + e(g);
  dir.put("ar.txt", seriesText(std::vector<double>(ar.begin() + 100, ar.end())));

  ProcessRun r = runProcess(dir, studyTool, {"init", "st", "henon.txt", "ar.txt", "--lags", "2", "--hidden", "1-3",
                                             "--seeds", "1", "--exponents", "--standardise", "--maxit", "300",
                                             "--surrogates", "19"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Every surrogate's seed stands in the manifest and in its runs' titles.
  const auto manifest = csvRows(dir.get("st/manifest.csv"));
  ASSERT_EQ(manifest.size(), 40u);
  EXPECT_EQ(manifest[1].at("series"), "henon~1");
  EXPECT_EQ(manifest[1].at("original"), "henon");
  const std::string seed = manifest[1].at("surrogate_seed");
  // The kind stands in the options: Gaussian, the default of a new study.
  EXPECT_EQ(manifest[1].at("prep_options"), "--standardise --surrogate " + seed + " --surrogate-kind gaussian");
  EXPECT_NE(dir.get("st/runs/henon~1-l2-s1/run.ctl").find("[std surrogate " + seed + " gaussian]"), std::string::npos);
  // Each surrogate made once, in its store, which its runs read.
  EXPECT_EQ(entries(dir.path("st/surrogates")).size(), 38u);
  EXPECT_TRUE(dir.has("st/surrogates/henon~1.txt"));

  r = runProcess(dir, studyTool, {"run", "st", "--jobs", "2"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  r = runProcess(dir, studyTool, {"collect", "st", "--stability", "stab.csv", "--surrogates", "surr.csv"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto stab = csvRows(dir.get("stab.csv"));
  ASSERT_EQ(stab.size(), 2u);  // the series alone, not their surrogates
  EXPECT_EQ(stab[0].at("series"), "henon");
  EXPECT_EQ(stab[0].at("surrogates"), "19");
  EXPECT_EQ(stab[0].at("surrogate_rank"), "1");
  EXPECT_EQ(stab[0].at("surrogate_p"), "0.05");
  EXPECT_EQ(stab[0].at("linear_null_rejected"), "1");
  EXPECT_GT(std::stod(stab[0].at("surrogate_lambda_max")), 0.3);
  EXPECT_LT(std::stod(stab[0].at("surrogate_high")), 0.0);
  EXPECT_EQ(stab[1].at("series"), "ar");
  EXPECT_EQ(stab[1].at("linear_null_rejected"), "0") << r.out;
  EXPECT_GT(std::stod(stab[1].at("surrogate_p")), 0.05);
  EXPECT_EQ(stab[0].at("surrogate_rank_below"), "20");
  EXPECT_EQ(stab[0].at("surrogate_p_below"), "1");
  EXPECT_NE(r.out.find("   surrogates: p = 0.05 (rank 1 of 20): the linear null is rejected at 5 % (one-sided, upper "
                       "tail)"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("henon~1 "), std::string::npos) << "a surrogate in the series' tables";

  // --surrogates: the series (0) and its 19 surrogates, each with its choice.
  const auto surr = csvRows(dir.get("surr.csv"));
  ASSERT_EQ(surr.size(), 40u);
  EXPECT_EQ(surr[0].at("name"), "henon");
  EXPECT_EQ(surr[0].at("surrogate"), "0");
  EXPECT_EQ(surr[1].at("name"), "henon~1");
  EXPECT_EQ(surr[1].at("surrogate_seed"), seed);
  EXPECT_EQ(surr[20].at("series"), "ar");
}

TEST(SurrogateStudy, RefusalsOfInit) {
  ScratchDir dir;
  dir.put("s.txt", "1\n2\n3\n4\n5\n6\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--surrogates", "3"}, "--surrogates: the surrogate test compares largest exponents: give --exponents as well"},
      {{"--surrogates", "0", "--exponents"}, "--surrogates: \"0\" is not a number of surrogates of 1..999"},
      {{"--surrogates", "x", "--exponents"}, "--surrogates: \"x\" is not a number of surrogates of 1..999"},
      {{"--surrogates", "2", "--surrogate-seed", "0", "--exponents"},
       "--surrogate-seed: \"0\" is not a seed of 1..2147483646"},
      {{"--surrogates", "2", "--surrogate-kind", "aaft", "--exponents"},
       "--surrogate-kind: \"aaft\" is not gaussian or iaaft"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"init", "st", "s.txt", "--lags", "1", "--hidden", "1", "--seeds", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessRun r = runProcess(dir, studyTool, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(dir.has("st"));
  }
}

}  // namespace
}  // namespace tarno::test
