// The time-reversal check: the one-to-one matching of exponents, the check on
// hand-made fits, and a whole study made with init --reversal and collected.
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "reversal_check.h"
#include "seed_summary.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/series.h"
#include "study_tools.h"

namespace tarno::test {
namespace {

using study::FitRecord;
using study::ManifestRun;
using summary::Exponent;

// Exponents with their Newey/West errors (the other kernels' the same).
std::vector<Exponent> exps(const std::vector<std::pair<double, double>>& v) {
  std::vector<Exponent> e;
  for (const auto& [l, se] : v) e.push_back({l, {se, se, se}});
  return e;
}

TEST(ReversalCheck, PairsAreOneToOneClosestFirstWithinTwoJointErrors) {
  const double nan = std::nan("");
  const struct {
    const char* name;
    std::vector<Exponent> fwd, rev;
    std::vector<int32_t> partner;
  } cases[] = {
      // A spurious top that no reversed exponent mirrors, the true one matched,
      // and the third far outside its errors; the fourth within them.
      {"spurious top", exps({{0.135, 0.006}, {0.0496, 0.005}, {-0.11, 0.01}, {-0.43, 0.02}}),
       exps({{0.48, 0.02}, {0.0371, 0.005}, {-0.0509, 0.005}, {-0.40, 0.02}}), {-1, 2, -1, 0}},
      // Both forward exponents are within reach of the one reversed: the closer
      // (the second) takes it, whatever the order.
      {"closest first", exps({{0.1, 0.01}, {0.115, 0.01}}), exps({{-0.11, 0.01}}), {-1, 0}},
      // Two forward and two reversed exponents all within reach: the closest pair
      // first, then the rest between the others.
      {"one to one", exps({{0.40, 0.05}, {0.45, 0.05}}), exps({{-0.44, 0.05}, {-0.38, 0.05}}), {1, 0}},
      // Exactly at the bound (2 sqrt(0.375^2 + 0.5^2) = 1.25, exact in binary) and just beyond it.
      {"at the bound", exps({{1.25, 0.375}}), exps({{0.0, 0.5}}), {0}},
      {"beyond the bound", exps({{1.25 + 0x1p-20, 0.375}}), exps({{0.0, 0.5}}), {-1}},
      // An error that is not a number matches nothing.
      {"no error", exps({{0.4, nan}, {-1.6, 0.01}}), exps({{-0.4, 0.01}, {1.6, 0.01}}), {-1, 1}},
      {"no reversed exponents", exps({{0.4, 0.01}}), {}, {-1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(study::matchReversed(c.fwd, c.rev), c.partner) << c.name;
  }
}

ManifestRun run(const std::string& series, int32_t lags, int32_t seed, const std::string& options) {
  ManifestRun r;
  r.series = series;
  r.run = series + "-l" + std::to_string(lags) + "-s" + std::to_string(seed);
  r.lags = lags;
  r.seed = seed;
  r.ntobs = 500;
  r.prepOptions = options;
  return r;
}

// A network with these exponents (errors se_i) and the test of the largest, as collect reads it.
FitRecord network(int32_t run, int32_t h, double sic, const std::vector<std::pair<double, double>>& v) {
  FitRecord f;
  f.run = run;
  f.h = h;
  f.mse = 0.01;
  f.sic = sic;
  f.exps = exps(v);
  f.nexp = int32_t(v.size());
  int32_t top = 0;
  for (int32_t i = 1; i < f.nexp; ++i) {
    if (v[size_t(i)].first > v[size_t(top)].first) top = i;
  }
  f.test.imax = top + 1;
  f.lmaxAll = f.test.lmax = v[size_t(top)].first;
  for (int32_t k = 0; k < 3; ++k) {
    f.test.t[k] = f.test.lmax / v[size_t(top)].second;
    f.test.pNeg[k] = summary::normalCdf(f.test.t[k]);
    f.test.pPos[k] = summary::normalCdf(-f.test.t[k]);
  }
  f.seNW = v[size_t(top)].second;
  return f;
}

TEST(ReversalCheck, EachFitIsCheckedAgainstTheReversedFitOfSmallestSicWithATestAtItsLagCount) {
  const std::vector<ManifestRun> runs = {
      run("x", 3, 1, "--standardise"),            run("x", 3, 2, "--standardise"),
      run("x", 4, 1, "--standardise"),            run("x~rev", 3, 1, "--standardise --reverse"),
      run("x~rev", 3, 2, "--standardise --reverse"), run("y~rev", 3, 1, "--reverse"),
      run("z", 3, 1, ""),                         run("z~rev", 3, 1, "--standardise"),
  };
  EXPECT_EQ(study::reversalOf(runs, "x~rev"), "x");
  EXPECT_EQ(study::reversalOf(runs, "x"), "");
  EXPECT_EQ(study::reversalOf(runs, "y~rev"), "");  // no series y
  EXPECT_EQ(study::reversalOf(runs, "z~rev"), "");  // not made with --reverse

  std::vector<FitRecord> fits = {
      // x, 3 lags, seed 1: a spurious top above the true exponent.
      network(0, 5, -9.0, {{0.135, 0.006}, {0.0496, 0.005}, {-0.11, 0.01}, {-0.73, 0.02}}),
      // x, 3 lags, seed 2: nothing mirrored.
      network(1, 4, -8.0, {{0.30, 0.005}, {0.20, 0.005}, {-0.20, 0.005}}),
      // x, 3 lags, seed 2: only a negative exponent mirrored: a test, never chaos.
      network(1, 2, -7.0, {{0.30, 0.005}, {-0.73, 0.02}}),
      // x, 4 lags: the reversed series has no fit with a test at 4 lags.
      network(2, 3, -8.0, {{0.05, 0.005}}),
      // x~rev, 3 lags: seed 2's fit of smallest SIC is not testable, so
      // seed 1's h = 4 (SIC -5) is the reference, not its h = 3 (SIC -4).
      network(3, 3, -4.0, {{0.70, 0.02}, {0.01, 0.005}, {-0.12, 0.005}}),
      network(3, 4, -5.0, {{0.74, 0.02}, {-0.0499, 0.005}, {-0.5, 0.005}}),
      network(4, 4, -6.0, {{0.13, 0.006}, {-0.05, 0.005}}),
      // x, 3 lags, seed 2: nothing mirrored, nothing above 0.
      network(1, 1, -6.5, {{-0.2, 0.01}}),
  };
  fits[6].untestable = "floored";
  const std::vector<study::ReversalCheck> checks = study::applyReversalCheck(runs, fits);
  ASSERT_EQ(checks.size(), fits.size());
  for (int32_t f : {0, 1, 2}) EXPECT_EQ(checks[size_t(f)].reference, 5) << f;
  EXPECT_EQ(checks[0].partner, (std::vector<int32_t>{-1, 1, -1, 0}));
  // The spurious top gives way to the largest confirmed exponent, with its own test.
  EXPECT_EQ(fits[0].test.imax, 2);
  EXPECT_EQ(fits[0].test.lmax, 0.0496);
  EXPECT_EQ(fits[0].seNW, 0.005);
  EXPECT_DOUBLE_EQ(fits[0].test.t[summary::kernelNW], 0.0496 / 0.005);
  EXPECT_EQ(fits[0].lmaxAll, 0.135);
  EXPECT_STREQ(study::verdictWord(fits[0]), "chaos");
  // Nothing confirmed: not identified, not testable, and no test statistic left.
  EXPECT_TRUE(std::isnan(fits[1].test.lmax));
  EXPECT_EQ(fits[1].test.imax, 0);
  EXPECT_TRUE(std::isnan(fits[1].seNW));
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_TRUE(std::isnan(fits[1].test.t[k]) && std::isnan(fits[1].test.pPos[k]) && std::isnan(fits[1].test.pNeg[k]));
  }
  EXPECT_NE(fits[1].untestable.find("not identified"), std::string::npos);
  EXPECT_STREQ(study::verdictWord(fits[1]), "not testable");
  // Only exponents <= 0 confirmed: the test of the largest of them.
  EXPECT_EQ(fits[2].test.lmax, -0.73);
  EXPECT_STREQ(study::verdictWord(fits[2]), "no chaos");
  // No reference at 4 lags.
  EXPECT_EQ(checks[3].reference, -1);
  EXPECT_STREQ(study::verdictWord(fits[3]), "not testable");
  // The reversed fits themselves are not checked.
  for (size_t f = 4; f < 7; ++f) EXPECT_EQ(checks[f].reference, -1);
  EXPECT_EQ(fits[5].test.lmax, 0.74);
  // Nothing confirmed and nothing above 0: the largest of all bounds the
  // system's, and its test stands.
  EXPECT_EQ(checks[7].reference, 5);
  EXPECT_EQ(checks[7].partner, (std::vector<int32_t>{-1}));
  EXPECT_EQ(fits[7].test.lmax, -0.2);
  EXPECT_TRUE(fits[7].untestable.empty());
  EXPECT_STREQ(study::verdictWord(fits[7]), "no chaos");
}

// The numbers of one line of a data file: index, target, lags.
std::vector<std::vector<std::string>> dataRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : splitLines(text)) {
    std::istringstream in(line);
    std::vector<std::string> f;
    for (std::string x; in >> x;) f.push_back(x);
    if (!f.empty()) rows.push_back(f);
  }
  return rows;
}

TEST(ReversalStudy, ReversedRunsMirrorTheTargetsAndCollectConfirmsEachChosenExponentByTheRule) {
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("henon.txt", seriesText(henonOrbit(400)));
  // The check compares exponents: without them it is refused, and nothing is made.
  const ProcessRun refused = runProcess(dir, TARNO_STUDY, {"init", "no", "henon.txt", "--lags", "2", "--hidden", "2",
                                                           "--seeds", "1", "--reversal"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("--reversal: the time-reversal check compares exponents: give --exponents as well"),
            std::string::npos) << refused.err;
  EXPECT_FALSE(exists(dir.path() + "/no"));
  ASSERT_EQ(runProcess(dir, TARNO_STUDY, {"init", "st", "henon.txt", "--lags", "1-2", "--hidden", "2-3", "--seeds",
                                          "1-2", "--exponents", "--standardise", "--reversal"}).status, 0);
  // The manifest: the reversed series with --reverse after the series' own options.
  const auto manifest = csvRows(dir.get("st/manifest.csv"));
  ASSERT_EQ(manifest.size(), 8u);
  std::map<std::string, std::map<std::string, std::string>> byRun;
  for (const auto& r : manifest) byRun[r.at("run")] = r;
  ASSERT_EQ(byRun.count("henon~rev-l2-s1"), 1u);
  EXPECT_EQ(byRun["henon~rev-l2-s1"].at("series"), "henon~rev");
  EXPECT_EQ(byRun["henon~rev-l2-s1"].at("prep_options"), "--standardise --reverse");
  EXPECT_EQ(byRun["henon~rev-l2-s1"].at("ntobs"), byRun["henon-l2-s1"].at("ntobs"));
  // Its targets are the series' values read backwards, as many and as far from the ends.
  const auto fwd = dataRows(dir.get("st/runs/henon-l2-s1/run.dat"));
  const auto rev = dataRows(dir.get("st/runs/henon~rev-l2-s1/run.dat"));
  ASSERT_EQ(fwd.size(), rev.size());
  std::vector<std::string> values = {fwd[0][3], fwd[0][2]};  // x1, x2 of the standardised series
  for (const auto& r : fwd) values.push_back(r[1]);
  for (size_t k = 0; k < rev.size(); ++k) {
    ASSERT_EQ(rev[k][1], values[values.size() - 3 - k]) << k;
    ASSERT_EQ(rev[k][2], values[values.size() - 2 - k]) << k;  // its first lag: the value after it in time
  }

  ASSERT_EQ(runProcess(dir, TARNO_STUDY, {"run", "st", "--jobs", "4"}).status, 0);
  const ProcessRun c = runProcess(dir, TARNO_STUDY, {"collect", "st", "--csv", "all.csv", "--stability", "stab.csv"});
  ASSERT_EQ(c.status, 0) << c.out << c.err;
  // The reversed series is no series of its own in the verdicts.
  const size_t verdicts = c.out.find("Verdicts");
  ASSERT_NE(verdicts, std::string::npos);
  EXPECT_EQ(c.out.find("henon~rev ", verdicts), std::string::npos) << c.out;

  // Every run's exponents and errors, by run and h.
  std::map<std::pair<std::string, std::string>, std::vector<std::pair<double, double>>> spectrum;
  for (const auto& r : csvRows(dir.get("all.csv"))) {
    for (int i = 1; i <= 2 && r.at("h") != "0"; ++i) {
      const std::string n = std::to_string(i);
      if (r.at("lambda_" + n) == "NA") continue;
      spectrum[{r.at("run"), r.at("h")}].push_back({std::stod(r.at("lambda_" + n)), std::stod(r.at("se_nw_" + n))});
    }
  }
  // Each seed's choice in the check's table, matched again here by the rule.
  const size_t table = c.out.find("Time-reversal check");
  ASSERT_NE(table, std::string::npos) << c.out;
  std::map<std::string, std::pair<std::string, std::string>> reference;  // lag count -> reversed run, h
  std::vector<double> quoted;
  int32_t seedLines = 0;
  for (const std::string& line : splitLines(c.out.substr(table))) {
    char runName[64], h[8], lags[8];
    if (std::sscanf(line.c_str(), "   reversed at %7s lags: %63[^,], h = %7[0-9]", lags, runName, h) == 3) {
      reference[lags] = {runName, h};
      continue;
    }
    int seed = 0;
    if (std::sscanf(line.c_str(), "   seed %d (%63[^,], %7s lags, h = %7[0-9]", &seed, runName, lags, h) != 4) continue;
    ++seedLines;
    ASSERT_EQ(reference.count(lags), 1u) << line;
    const auto& f = spectrum[{runName, h}];
    const auto& r = spectrum[reference[lags]];
    ASSERT_FALSE(f.empty() || r.empty()) << line;
    // Closest pairs first, one to one, within two joint errors.
    std::vector<std::tuple<double, size_t, size_t>> pairs;
    for (size_t i = 0; i < f.size(); ++i) {
      for (size_t j = 0; j < r.size(); ++j) {
        const double d = std::fabs(f[i].first + r[j].first);
        if (d <= 2.0 * std::hypot(f[i].second, r[j].second)) pairs.emplace_back(d, i, j);
      }
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<bool> fi(f.size()), rj(r.size());
    for (const auto& [d, i, j] : pairs) {
      if (!fi[i] && !rj[j]) fi[i] = rj[j] = true;
    }
    double top = NAN;
    std::string want;
    char buf[64];
    for (size_t i = 0; i < f.size(); ++i) {
      std::snprintf(buf, sizeof buf, "%s %.4f %s", i ? "," : "", f[i].first, fi[i] ? "confirmed" : "not confirmed");
      want += buf;
      if (fi[i] && !(f[i].first <= top)) top = f[i].first;
    }
    // None confirmed: the largest of all when it is not above 0, else not identified.
    double all = f[0].first;
    for (const auto& e : f) all = std::max(all, e.first);
    if (std::isnan(top) && all <= 0.0) top = all;
    EXPECT_NE(line.find("):" + want + ";"), std::string::npos) << line << "\nwant" << want;
    if (!std::isnan(top)) quoted.push_back(top);
  }
  EXPECT_EQ(seedLines, 2) << c.out;
  // The quoted value: the median (here the mean of two) of the seeds' confirmed lambda_max.
  const auto stab = csvRows(dir.get("stab.csv"));
  ASSERT_EQ(stab.size(), 1u);
  ASSERT_EQ(quoted.size(), 2u) << c.out;
  EXPECT_NEAR(std::stod(stab[0].at("quoted_lambda_max")), (quoted[0] + quoted[1]) / 2, 1e-4);
  EXPECT_NEAR(std::stod(stab[0].at("quoted_low")), std::min(quoted[0], quoted[1]), 1e-4);
  EXPECT_NEAR(std::stod(stab[0].at("quoted_high")), std::max(quoted[0], quoted[1]), 1e-4);
  // The verdict line's value to quote is the same, beside the verdict fit's error.
  char line[160];
  std::snprintf(line, sizeof line, "   lambda_max to quote: %.4f, the median of 2 seeds' own choices (range %.4f .. %.4f, sd ",
                std::stod(stab[0].at("quoted_lambda_max")), std::stod(stab[0].at("quoted_low")),
                std::stod(stab[0].at("quoted_high")));
  EXPECT_NE(c.out.find(line), std::string::npos) << line << "\n" << c.out;
  // The Henon map's largest exponent, 0.42, over 400 values of a fitted map.
  EXPECT_NEAR(std::stod(stab[0].at("quoted_lambda_max")), 0.42, 0.05);
}

}  // namespace
// A study with surrogates and the reversal: the reversed series is made from
// the series itself, with no surrogate of its own and no surrogate's store.
TEST(ReversalStudy, WithSurrogatesTheReversedSeriesIsTheSeriesReadBackwards) {
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("henon.txt", seriesText(henonOrbit(300)));
  const ProcessRun init = runProcess(dir, TARNO_STUDY, {"init", "st", "henon.txt", "--lags", "2", "--hidden", "2",
                                                        "--seeds", "1-2", "--exponents", "--standardise", "--reversal",
                                                        "--surrogates", "2"});
  ASSERT_EQ(init.status, 0) << init.err;
  std::map<std::string, std::map<std::string, std::string>> byRun;
  for (const auto& r : csvRows(dir.get("st/manifest.csv"))) byRun[r.at("run")] = r;
  ASSERT_EQ(byRun.size(), 8u);  // the series, its 2 surrogates and its reversal, 2 seeds each
  for (const char* run : {"henon~rev-l2-s1", "henon~rev-l2-s2"}) {
    SCOPED_TRACE(run);
    ASSERT_EQ(byRun.count(run), 1u);
    EXPECT_EQ(byRun[run].at("prep_options"), "--standardise --reverse");
  }
  EXPECT_EQ(dir.get("st/runs/henon~rev-l2-s1/run.dat"), dir.get("st/runs/henon~rev-l2-s2/run.dat"));
  EXPECT_TRUE(exists(dir.path() + "/st/surrogates/henon~1.txt"));
  EXPECT_TRUE(exists(dir.path() + "/st/surrogates/henon~2.txt"));
  EXPECT_FALSE(exists(dir.path() + "/st/surrogates/henon~rev.txt"));
}

}  // namespace tarno::test
