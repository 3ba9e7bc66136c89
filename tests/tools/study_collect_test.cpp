// tarno-study collect: the best fit over the seeds and the SIC choice, on
// hand-made fits and on a whole study; block exponents; runs without results.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "seed_summary.h"
#include "stability.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"
#include "study_tools.h"

namespace tarno::test {
namespace {

using study::FitRecord;
using study::ManifestRun;
using study::SeedGroup;

const std::string studyTool = TARNO_STUDY;

ManifestRun manifestRun(const std::string& series, int32_t lags, int32_t seed, int64_t first = 3) {
  ManifestRun r;
  r.run = series + "-l" + std::to_string(lags) + "-s" + std::to_string(seed);
  r.series = series;
  r.lags = lags;
  r.seed = seed;
  r.ntobs = 100;
  r.first = first;
  r.last = first + 99;
  return r;
}

FitRecord fit(int32_t run, int32_t h, double mse, double sic, double lmax) {
  FitRecord f;
  f.run = run;
  f.h = h;
  f.mse = mse;
  f.sic = sic;
  f.test.lmax = lmax;
  f.lmaxAll = lmax;
  return f;
}

TEST(SeedSummary, BestIsTheSmallestMseAndNearSeedsAreWithinOnePercentOfIt) {
  const double nan = std::nan("");
  // One series, one lag count, five seeds; network 1 and network 2.
  std::vector<ManifestRun> runs;
  for (int32_t s = 1; s <= 5; ++s) runs.push_back(manifestRun("x", 2, s));
  const std::vector<FitRecord> fits = {
      // h = 1: seed 3 is best (1.0); seeds 2 and 5 tie with it and are near, the first
      // of equal ones (seed 2) stays behind seed 3 because seed 3 is strictly smaller.
      fit(0, 1, 1.02, 0.0, 9.0),    // seed 1: 2 % above: not near, its exponent left out
      fit(1, 1, 1.01, 0.0, 0.3),    // seed 2: exactly 1 % above: near
      fit(2, 1, 1.0, 0.0, 0.1),     // seed 3: the best
      fit(3, 1, nan, 0.0, -5.0),    // seed 4: no MSE: never best, never near
      fit(4, 1, 1.005, 0.0, nan),   // seed 5: near, but without an exponent
      // h = 2: equal MSE at seeds 2 and 4: the first of them is best.
      fit(1, 2, 0.5, 0.0, 0.2),
      fit(3, 2, 0.5, 0.0, 0.4),
      fit(0, 2, 0.7, 0.0, 0.6),
  };
  const std::vector<SeedGroup> groups = study::groupSeeds(runs, fits);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].h, 1);
  EXPECT_EQ(groups[0].seeds, 5);
  EXPECT_EQ(groups[0].best, 2);
  EXPECT_EQ(groups[0].near, 3);
  EXPECT_EQ(groups[0].lmaxLow, 0.1);
  EXPECT_EQ(groups[0].lmaxHigh, 0.3);
  EXPECT_EQ(groups[1].h, 2);
  EXPECT_EQ(groups[1].seeds, 3);
  EXPECT_EQ(groups[1].best, 5);
  EXPECT_EQ(groups[1].near, 2);
  EXPECT_EQ(groups[1].lmaxLow, 0.2);
  EXPECT_EQ(groups[1].lmaxHigh, 0.4);
}

TEST(SeedSummary, SicChoosesOverLagCountsAndTheBaselineAndSaysWhenTheSampleDiffers) {
  // Series a: 1 and 2 lags, one seed each; series b: its 2-lag run starts elsewhere;
  // series c: no finished run.
  const std::vector<ManifestRun> runs = {manifestRun("a", 1, 1), manifestRun("a", 2, 1), manifestRun("b", 1, 1),
                                         manifestRun("b", 2, 1, 4), manifestRun("c", 1, 1)};
  const std::vector<bool> finished = {true, true, true, true, false};
  const std::vector<FitRecord> fits = {
      fit(0, 0, 1.0, -1.0, std::nan("")), fit(0, 1, 0.5, -3.0, 0.1), fit(0, 2, 0.4, -2.0, 0.1),
      fit(1, 0, 1.0, -1.0, std::nan("")), fit(1, 1, 0.3, -3.0, 0.2),  // ties with a-l1 h = 1: the first stays
      fit(2, 0, 1.0, -1.0, std::nan("")), fit(2, 1, 1.1, -0.5, 0.1),  // the baseline wins
      fit(3, 1, 0.9, -0.9, 0.1),
  };
  const std::vector<SeedGroup> groups = study::groupSeeds(runs, fits);
  const std::vector<study::SeriesChoice> choices = study::chooseBySic(runs, finished, fits, groups);
  ASSERT_EQ(choices.size(), 3u);
  ASSERT_GE(choices[0].group, 0);
  EXPECT_EQ(groups[size_t(choices[0].group)].lags, 1);
  EXPECT_EQ(groups[size_t(choices[0].group)].h, 1);
  EXPECT_TRUE(choices[0].commonSample);
  EXPECT_EQ(choices[0].finished, 2);
  ASSERT_GE(choices[1].group, 0);
  EXPECT_EQ(groups[size_t(choices[1].group)].h, 0);
  EXPECT_STREQ(study::verdictWord(fits[size_t(groups[size_t(choices[1].group)].best)]), "baseline");
  EXPECT_FALSE(choices[1].commonSample);
  EXPECT_EQ(choices[2].series, "c");
  EXPECT_EQ(choices[2].group, -1);
  EXPECT_EQ(choices[2].runs, 1);
  EXPECT_EQ(choices[2].finished, 0);
}

// A fit with one exponent whose test gives p(chaos) = pPos (and P(Z <= t) = 1 - pPos).
FitRecord tested(int32_t run, int32_t h, double mse, double sic, double lmax, double pPos) {
  FitRecord f = fit(run, h, mse, sic, lmax);
  f.nexp = 1;
  f.test.imax = 1;
  f.test.t[summary::kernelNW] = lmax * 10.0;
  f.test.pPos[summary::kernelNW] = pPos;
  f.test.pNeg[summary::kernelNW] = 1.0 - pPos;
  return f;
}

TEST(SeedSummary, EachSeedsOwnChoiceIsCountedAndAnUntestableChoiceFallsBack) {
  const double nan = std::nan("");
  // Series x: lags 1 and 2, seeds 1..4 (runs 0..7); series y: lags 1, seeds 1..4 (runs 8..11).
  std::vector<ManifestRun> runs;
  for (int32_t l = 1; l <= 2; ++l) {
    for (int32_t s = 1; s <= 4; ++s) runs.push_back(manifestRun("x", l, s));
  }
  for (int32_t s = 1; s <= 4; ++s) runs.push_back(manifestRun("y", 1, s));
  std::vector<FitRecord> fits;
  for (int32_t r = 0; r < 12; ++r) fits.push_back(fit(r, 0, 1.0, 0.0, nan));  // the baselines
  // x, 1 lag: seed 1 chaos, seed 2 no chaos, seed 3 undecided, seed 4 chaos.
  fits.push_back(tested(0, 1, 0.5, -1.0, 0.2, 0.01));
  fits.push_back(tested(1, 1, 0.6, -0.8, -0.1, 0.99));
  fits.push_back(tested(2, 1, 0.6, -0.9, 0.01, 0.4));
  fits.push_back(tested(3, 1, 0.7, -0.5, 0.3, 0.001));
  // x, 2 lags: seed 2 the smallest MSE and SIC of all, but not testable; seed 3 worse than its baseline.
  fits.push_back(tested(4, 1, 0.55, -0.7, -0.1, 0.99));
  fits.push_back(tested(5, 1, 0.4, -1.2, -5.0, 1.0));
  fits.back().untestable = "floored";
  fits.push_back(tested(6, 1, 0.6, 0.5, 0.1, 0.2));
  fits.push_back(tested(7, 1, 0.6, -0.6, 0.1, 0.02));
  // y: no chaos at seeds 1..3; seed 4's network is worse than the baseline.
  for (int32_t s = 0; s < 3; ++s) fits.push_back(tested(8 + s, 1, 0.5, -1.0, -0.1 * (s + 1), 0.999));
  fits.push_back(tested(11, 1, 0.5, 0.1, -0.4, 0.999));

  const std::vector<SeedGroup> groups = study::groupSeeds(runs, fits);
  const std::vector<study::SeriesChoice> choices =
      study::chooseBySic(runs, std::vector<bool>(runs.size(), true), fits, groups);
  const std::vector<study::Stability> st = study::stabilityOf(runs, fits, groups, choices);
  ASSERT_EQ(st.size(), 2u);
  // x: seed 1 picks 1 lag (chaos, 0.2), seed 2 the untestable fit, seed 3 1 lag
  // (undecided, 0.01), seed 4 2 lags (chaos, 0.1).
  EXPECT_EQ(st[0].seeds, 4);
  EXPECT_EQ(st[0].counts[study::classChaos], 2);
  EXPECT_EQ(st[0].counts[study::classUndecided], 1);
  EXPECT_EQ(st[0].counts[study::classNoChaos], 0);
  EXPECT_EQ(st[0].counts[study::classNotTestable], 1);
  EXPECT_EQ(st[0].lmaxMedian, 0.1);
  EXPECT_EQ(st[0].lmaxLow, 0.01);
  EXPECT_EQ(st[0].lmaxHigh, 0.2);
  EXPECT_FALSE(st[0].robust);
  // Best of seeds: 2 lags at seed 2 has the smallest SIC but no test; in its
  // place 1 lag at seed 1 (chaos), near no other seed, shared by 2 of 4 seeds.
  ASSERT_GE(choices[0].group, 0);
  EXPECT_EQ(groups[size_t(choices[0].group)].lags, 2);
  EXPECT_STREQ(study::verdictWord(fits[size_t(groups[size_t(choices[0].group)].best)]), "not testable");
  ASSERT_GE(choices[0].fallback, 0);
  EXPECT_EQ(groups[size_t(choices[0].fallback)].lags, 1);
  EXPECT_EQ(study::verdictFit(groups, choices[0]), 12);
  EXPECT_EQ(groups[size_t(choices[0].fallback)].near, 1);
  EXPECT_EQ(st[0].agree, 2);
  EXPECT_TRUE(st[0].fragile);
  // y: 3 no chaos and a baseline of 4 seeds: robust, and the best of seeds shares it.
  EXPECT_EQ(st[1].counts[study::classNoChaos], 3);
  EXPECT_EQ(st[1].counts[study::classNotTestable], 1);
  EXPECT_EQ(st[1].lmaxMedian, -0.2);
  EXPECT_EQ(st[1].lmaxLow, -0.30000000000000004);
  EXPECT_EQ(st[1].lmaxHigh, -0.1);
  EXPECT_TRUE(st[1].robust);
  EXPECT_EQ(choices[1].fallback, -1);
  EXPECT_EQ(st[1].agree, 3);
  EXPECT_FALSE(st[1].fragile);
}

// A series of n values of the noisy logistic map (seeded), one per line.
std::string noisyLogistic(int n) {
  std::string s;
  double x = 0.3;
  unsigned state = 7;
  char buf[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%.17g\n", x);
    s += buf;
    state = state * 1103515245u + 12345u;
    const double e = (double((state >> 8) & 0xffff) / 65536.0 - 0.5) * 0.01;
    x = std::fmin(1.0, std::fmax(0.0, 3.9 * x * (1.0 - x) + e));
  }
  return s;
}

TEST(StudyCollect, BestOfSeedsRowsAndTheSicChoiceFollowTheCollectedRuns) {
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("s.txt", noisyLogistic(200));
  ASSERT_EQ(runProcess(dir, studyTool, {"init", "st", "s.txt", "--lags", "1-2", "--hidden", "1-2", "--seeds", "1-3",
                                        "--exponents", "--maxit", "30"}).status, 0);
  ASSERT_EQ(runProcess(dir, studyTool, {"run", "st"}).status, 0);
  const ProcessRun c = runProcess(dir, studyTool, {"collect", "st", "--csv", "t.csv", "--summary", "s.csv"});
  ASSERT_EQ(c.status, 0) << c.out << c.err;
  EXPECT_NE(c.out.find("All 6 runs are finished and read."), std::string::npos) << c.out;

  const auto tidy = csvRows(dir.get("t.csv"));
  ASSERT_EQ(tidy.size(), 6u * 3u);  // six runs, each the baseline and two networks
  // Per lag count and network: the seed of the smallest MSE (the first of equal ones) and the near ones.
  std::map<std::string, const std::map<std::string, std::string>*> best;
  for (const auto& row : tidy) {
    EXPECT_EQ(row.at("ntobs"), "198");  // the common sample of 2 lags
    const std::string key = row.at("lags") + "/" + row.at("h");
    if (!best.count(key) || std::stod(row.at("mse")) < std::stod(best[key]->at("mse"))) best[key] = &row;
  }
  const auto summary = csvRows(dir.get("s.csv"));
  ASSERT_EQ(summary.size(), 6u);
  double smallestSic = INFINITY;
  std::string chosen;
  for (const auto& g : summary) {
    const std::string key = g.at("lags") + "/" + g.at("h");
    SCOPED_TRACE(key);
    ASSERT_TRUE(best.count(key));
    const auto& b = *best[key];
    EXPECT_EQ(g.at("best_seed"), b.at("seed"));
    EXPECT_EQ(g.at("best_run"), b.at("run"));
    EXPECT_EQ(g.at("mse"), b.at("mse"));
    EXPECT_EQ(g.at("sic"), b.at("sic"));
    EXPECT_EQ(g.at("lambda_max"), b.at("lambda_max"));
    EXPECT_EQ(g.at("t_nw"), b.at("t_nw"));
    for (const char* c : {"lambda_1", "se_nw_1", "se_pz_1", "se_qs_1", "lambda_2", "se_qs_2"}) EXPECT_EQ(g.at(c), b.at(c)) << c;
    int near = 0;
    for (const auto& row : tidy) {
      if (row.at("lags") + "/" + row.at("h") == key && std::stod(row.at("mse")) <= std::stod(b.at("mse")) * 1.01) ++near;
    }
    EXPECT_EQ(g.at("near"), std::to_string(near));
    EXPECT_EQ(g.at("seeds"), "3");
    if (std::stod(g.at("sic")) < smallestSic) {
      smallestSic = std::stod(g.at("sic"));
      chosen = key;
    }
  }
  for (const auto& g : summary) EXPECT_EQ(g.at("sic_choice"), g.at("lags") + "/" + g.at("h") == chosen ? "1" : "0");
}

// The fields (split at blanks) of the first printed line after the text
// heading whose field number k is word.
std::vector<std::string> printedLine(const std::string& out, const std::string& heading, size_t k,
                                     const std::string& word) {
  const size_t from = out.find(heading);
  if (from != std::string::npos) {
    for (const std::string& line : splitLines(out.substr(from))) {
      std::istringstream in(line);
      std::vector<std::string> f;
      for (std::string x; in >> x;) f.push_back(x);
      if (f.size() > k && f[k] == word) return f;
    }
  }
  ADD_FAILURE() << "no line with " << word << " after " << heading << " in\n" << out;
  return {};
}

// The verdict class of a row of the tidy CSV, as the test of its largest exponent gives it.
std::string verdictOfRow(const std::map<std::string, std::string>& row) {
  if (row.at("h") == "0" || row.at("p_pos_nw") == "NA") return "not_testable";
  for (const char* code : {"floored", "flat", "interpolating"}) {
    if ((";" + row.at("warnings") + ";").find(std::string(";") + code + ";") != std::string::npos) return "not_testable";
  }
  if (std::stod(row.at("p_pos_nw")) < 0.05) return "chaos";
  if (std::stod(row.at("p_neg_nw")) < 0.05) return "no_chaos";
  return "undecided";
}

TEST(StudyCollect, StabilityCountsEachSeedsOwnSicChoiceOfTheCollectedRuns) {
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("s.txt", noisyLogistic(150));
  dir.put("u.txt", noisyLogistic(120));
  ASSERT_EQ(runProcess(dir, studyTool, {"init", "st", "s.txt", "u.txt:diff", "--lags", "1-2", "--hidden", "1-2",
                                        "--seeds", "1-4", "--exponents", "--maxit", "30"}).status, 0);
  ASSERT_EQ(runProcess(dir, studyTool, {"run", "st"}).status, 0);
  const ProcessRun c = runProcess(dir, studyTool, {"collect", "st", "--csv", "t.csv", "--summary", "s.csv",
                                                   "--stability", "stab.csv"});
  ASSERT_EQ(c.status, 0) << c.out << c.err;
  // Each seed's choice from the tidy rows: the smallest SIC over lags and h (the first of equal ones).
  const auto tidy = csvRows(dir.get("t.csv"));
  std::map<std::string, std::map<std::string, const std::map<std::string, std::string>*>> choice;
  for (const auto& row : tidy) {
    const auto*& best = choice[row.at("series")][row.at("seed")];
    if (!best || std::stod(row.at("sic")) < std::stod(best->at("sic"))) best = &row;
  }
  const auto summary = csvRows(dir.get("s.csv"));
  const auto stab = csvRows(dir.get("stab.csv"));
  ASSERT_EQ(stab.size(), 2u);
  for (const auto& s : stab) {
    SCOPED_TRACE(s.at("series"));
    std::map<std::string, int> counts;
    std::vector<double> lmax;
    for (const auto& [seed, row] : choice[s.at("series")]) {
      const std::string v = verdictOfRow(*row);
      ++counts[v];
      if (v != "not_testable") lmax.push_back(std::stod(row->at("lambda_max")));
    }
    EXPECT_EQ(s.at("seeds"), "4");
    int largest = 0;
    for (const char* k : {"chaos", "undecided", "no_chaos", "not_testable"}) {
      EXPECT_EQ(s.at(k), std::to_string(counts[k])) << k;
      largest = std::max(largest, counts[k]);
    }
    EXPECT_EQ(s.at("robust"), 4 * largest >= 3 * 4 ? "1" : "0");
    std::sort(lmax.begin(), lmax.end());
    if (lmax.empty()) {
      EXPECT_EQ(s.at("lambda_max_median"), "NA");
    } else {
      EXPECT_EQ(std::stod(s.at("lambda_max_low")), lmax.front());
      EXPECT_EQ(std::stod(s.at("lambda_max_high")), lmax.back());
      const size_t n = lmax.size();
      EXPECT_EQ(std::stod(s.at("lambda_max_median")), n % 2 ? lmax[n / 2] : (lmax[n / 2 - 1] + lmax[n / 2]) / 2);
    }
    // The best-of-seeds verdict is the summary's SIC choice, and agree counts the seeds that share it.
    for (const auto& g : summary) {
      if (g.at("series") != s.at("series") || g.at("sic_choice") != "1") continue;
      if (s.at("fallback") == "1") {
        // The SIC choice has no test; the verdict comes from another network.
        EXPECT_EQ(g.at("verdict"), "not testable");
        EXPECT_NE(s.at("verdict"), "not testable");
        continue;
      }
      EXPECT_EQ(s.at("lags"), g.at("lags"));
      EXPECT_EQ(s.at("h"), g.at("h"));
      EXPECT_EQ(s.at("best_seed"), g.at("best_seed"));
      EXPECT_EQ(s.at("verdict"), g.at("verdict"));
      EXPECT_EQ(s.at("near"), g.at("near"));
      std::string cls = g.at("verdict");
      if (cls == "no chaos") cls = "no_chaos";
      if (cls != "chaos" && cls != "undecided" && cls != "no_chaos") cls = "not_testable";
      EXPECT_EQ(s.at("agree"), std::to_string(counts[cls]));
      // The text says fragile exactly when fewer than 3 of the 4 seeds share it.
      const std::vector<std::string> line = printedLine(c.out, "Stability over seeds", 0, s.at("series"));
      const bool fragile = std::find(line.begin(), line.end(), "fragile") != line.end();
      EXPECT_EQ(fragile, counts[cls] < 3 && cls != "not_testable") << c.out;
    }
  }
}

TEST(StudyCollect, AnUntestableChoiceIsNamedAndTheVerdictSaysWhichNetworkItComesFrom) {
  NEED_STUDY_TOOLS();
  // 20 observations of the logistic map: every network of 7 or more weights
  // has fewer than 3 observations per weight and nearly interpolates.
  ScratchDir dir;
  std::string series;
  double x = 0.3;
  for (int i = 0; i < 23; ++i, x = 4.0 * x * (1.0 - x)) series += std::to_string(x) + "\n";
  dir.put("s.txt", series);
  ASSERT_EQ(runProcess(dir, studyTool, {"init", "st", "s.txt", "--lags", "1-3", "--hidden", "1-2", "--seeds", "1-2",
                                        "--exponents", "--maxit", "200"}).status, 0);
  ASSERT_EQ(runProcess(dir, studyTool, {"run", "st"}).status, 0);
  const ProcessRun c = runProcess(dir, studyTool, {"collect", "st", "--summary", "s.csv", "--stability", "stab.csv"});
  ASSERT_EQ(c.status, 0) << c.out << c.err;
  const auto summary = csvRows(dir.get("s.csv"));
  const std::map<std::string, std::string>* chosen = nullptr;
  for (const auto& g : summary) {
    if (g.at("sic_choice") == "1") chosen = &g;
    // Every network of 7 weights or more (20 observations) is coded interpolating and has no verdict.
    const int lags = std::stoi(g.at("lags")), h = std::stoi(g.at("h"));
    if (h > 0 && h * (lags + 2) + 1 >= 7) {
      EXPECT_NE(g.at("warnings").find("interpolating"), std::string::npos) << g.at("lags") << "/" << g.at("h");
      EXPECT_EQ(g.at("verdict"), "not testable");
    }
  }
  ASSERT_NE(chosen, nullptr);
  ASSERT_EQ(chosen->at("verdict"), "not testable") << c.out;
  EXPECT_NE(c.out.find("   not testable: 20 observations for "), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("   in its place the smallest SIC with a test:"), std::string::npos) << c.out;
  // The stability row's verdict is the fallback's: the testable network of smallest SIC.
  const auto stab = csvRows(dir.get("stab.csv"));
  ASSERT_EQ(stab.size(), 1u);
  EXPECT_EQ(stab[0].at("fallback"), "1");
  double best = INFINITY;
  const std::map<std::string, std::string>* testable = nullptr;
  for (const auto& g : summary) {
    const std::string v = g.at("verdict");
    if ((v == "chaos" || v == "no chaos" || v == "undecided") && std::stod(g.at("sic")) < best) {
      best = std::stod(g.at("sic"));
      testable = &g;
    }
  }
  ASSERT_NE(testable, nullptr);
  EXPECT_EQ(stab[0].at("lags"), testable->at("lags"));
  EXPECT_EQ(stab[0].at("h"), testable->at("h"));
  // Its verdict stands only when some seed's own choice carries a test; when
  // none does, the series is inconclusive and not robust.
  if (stab[0].at("not_testable") == stab[0].at("seeds")) {
    EXPECT_EQ(stab[0].at("verdict"), "inconclusive") << c.out;
    EXPECT_EQ(stab[0].at("robust"), "0");
    EXPECT_NE(c.out.find("   inconclusive: none of the 2 seeds' own choices carries a test"), std::string::npos) << c.out;
  } else {
    EXPECT_EQ(stab[0].at("verdict"), testable->at("verdict"));
  }
}

TEST(StudyCollect, OneBlockIsTheProgramsValueAndBlocksSplitTheSampleInOrder) {
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("s.txt", noisyLogistic(301));
  ASSERT_EQ(runProcess(dir, studyTool, {"init", "st", "s.txt", "--lags", "1", "--hidden", "2", "--seeds", "4",
                                        "--exponents"}).status, 0);
  ASSERT_EQ(runProcess(dir, studyTool, {"run", "st"}).status, 0);
  const ProcessRun one = runProcess(dir, studyTool, {"collect", "st", "--blocks", "1", "--csv", "t.csv"});
  ASSERT_EQ(one.status, 0) << one.err;
  const double report = std::stod(csvRows(dir.get("t.csv")).at(1).at("lambda_max"));
  const std::vector<std::string> f1 = printedLine(one.out, "Largest exponent over", 1, "s-l1-s4");
  ASSERT_EQ(f1.size(), 6u);  // series, run, h, report, file, block 1
  // Six decimals printed against the table's seven: half a unit of each.
  EXPECT_NEAR(std::stod(f1[3]), report, 5.5e-7);
  // The derivatives file holds 5 significant digits: the estimate from it
  // moves by far less than the error of the exponent.
  EXPECT_NEAR(std::stod(f1[5]), report, 2e-5);

  // With one lag the exponent of a block is the mean of ln|f'| over its
  // observations: 300 observations in blocks of 100.
  std::vector<double> logs;
  const std::vector<std::string> der = dir.lines("st/runs/s-l1-s4/done/run.der");
  for (size_t i = 2; i < der.size(); ++i) {
    std::istringstream in(der[i]);
    double t, d;
    ASSERT_TRUE(in >> t >> d) << der[i];
    logs.push_back(std::fabs(d) > 1e-20 ? std::log(std::fabs(d)) : -20.0);
  }
  ASSERT_EQ(logs.size(), 300u);
  const ProcessRun three = runProcess(dir, studyTool, {"collect", "st", "--blocks", "3"});
  ASSERT_EQ(three.status, 0) << three.err;
  const std::vector<std::string> f3 = printedLine(three.out, "Largest exponent over", 1, "s-l1-s4");
  ASSERT_EQ(f3.size(), 8u);
  for (int b = 0; b < 3; ++b) {
    double sum = 0.0;
    for (int t = 100 * b; t < 100 * (b + 1); ++t) sum += logs[size_t(t)];
    EXPECT_NEAR(std::stod(f3[size_t(5 + b)]), sum / 100.0, 5e-7) << "block " << b + 1;
  }

  // The chosen network's derivatives file cut short, or another run's: the
  // table gives the reason, the run is listed as one that cannot be read,
  // and the status is 1.
  const std::string derPath = "st/runs/s-l1-s4/done/run.der";
  const std::string whole = dir.get(derPath);
  const struct {
    const char* name;
    std::string text;
    std::string why;
  } spoilt[] = {
      {"cut", whole.substr(0, whole.size() / 2), "ends inside the block of 2 hidden units"},
      {"another run's, of two lags", "\n   Derivatives: (Inputs=  3 , Hiddens =  2)\n      1   0.50000       0.40000    \n",
       "a block for 2 lagged inputs where the run has 1"},
  };
  for (const auto& c : spoilt) {
    SCOPED_TRACE(c.name);
    dir.put(derPath, c.text);
    const ProcessRun r = runProcess(dir, studyTool, {"collect", "st", "--blocks", "3"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("runs are finished and read"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Runs without results (1 of 1):"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("s-l1-s4                  finished, but cannot be read: " + derPath), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.why), std::string::npos) << r.out;
  }
  dir.put(derPath, whole);
}

TEST(StudyCollect, ListsFailedAndUnrunRunsLeavesThemOutOfTheTableAndEndsWithOne) {
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("s.txt", noisyLogistic(60));
  ASSERT_EQ(runProcess(dir, studyTool, {"init", "st", "s.txt", "--lags", "1", "--hidden", "1", "--seeds", "1-5"}).status, 0);
  dir.put("st/runs/s-l1-s1/run.dat", "2 0.5 0.4\n");
  // Seed 5's task was ended by Slurm, as tarno-study records it: its status is words, not a number.
  const std::string slurmRecord = "st/runs/s-l1-s5/failed-20270104T180207.node7.job-60";
  mkdir(dir.path(slurmRecord).c_str(), 0755);
  dir.put(slurmRecord + "/status", "ended by Slurm: TIME LIMIT\n");
  EXPECT_EQ(runProcess(dir, studyTool, {"task", "st", "s-l1-s1"}).status, 1);
  EXPECT_EQ(runProcess(dir, studyTool, {"task", "st", "2"}).status, 0);  // by its manifest line
  // Seed 4 finishes, and then its report is spoilt.
  EXPECT_EQ(runProcess(dir, studyTool, {"task", "st", "s-l1-s4"}).status, 0);
  dir.put("st/runs/s-l1-s4/done/run.out", "not a report\n");
  dir.put("old.csv", "keep");
  const ProcessRun refused = runProcess(dir, studyTool, {"collect", "st", "--csv", "old.csv"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("old.csv exists already"), std::string::npos) << refused.err;
  EXPECT_EQ(dir.get("old.csv"), "keep");

  const ProcessRun c = runProcess(dir, studyTool, {"collect", "st", "--csv", "t.csv"});
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.out.find("Runs without results (4 of 5):"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("s-l1-s4                  finished, but cannot be read: st/runs/s-l1-s4/done/run.out: not a "
                       "tarno report"),
            std::string::npos)
      << c.out;
  EXPECT_NE(c.out.find("s-l1-s1                  failed with exit status 1 (console: runs/s-l1-s1/failed-"),
            std::string::npos)
      << c.out;
  EXPECT_NE(c.out.find("s-l1-s3                  not run to its end"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("s-l1-s5                  ended by Slurm: TIME LIMIT (console: runs/s-l1-s5/failed-"
                       "20270104T180207.node7.job-60/console.txt)"),
            std::string::npos)
      << c.out;
  // The verdict rests on the one run finished and read: 1 lag, seed 2, 1 of 5 runs.
  const std::vector<std::string> verdict = printedLine(c.out, "Verdicts", 0, "s");
  ASSERT_GE(verdict.size(), 4u);
  EXPECT_EQ(verdict[1], "1");
  EXPECT_EQ(verdict[3], "2");
  EXPECT_EQ(verdict.back(), "1/5");
  const auto tidy = csvRows(dir.get("t.csv"));
  ASSERT_EQ(tidy.size(), 2u);
  for (const auto& row : tidy) EXPECT_EQ(row.at("run"), "s-l1-s2");
}

}  // namespace
}  // namespace tarno::test
