// The lambda_max a study quotes over its seeds and the series verdict that
// needs every testable seed: hand-made fits of one series over four seeds.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quoted_lambda.h"
#include "seed_summary.h"
#include "stability.h"
#include "study_print.h"

namespace tarno::test {
namespace {

using study::FitRecord;
using study::ManifestRun;

// What one seed's only network says: a test that gives p(chaos) = pPos, or
// no test at all (untestable), beside its baseline of SIC 0.
struct SeedFit {
  double lmax;
  double pPos;
  bool testable;
};

struct Case {
  const char* name;
  std::vector<SeedFit> seeds;  // seed s (1-based) gets SIC -1 - 0.1 s: the last seed is the best of seeds
  double fallbackSic;          // when the best of seeds is not testable: the SIC of a testable second network
  const char* word;
  bool robust;
  int32_t testable;
  double median, low, high;
};

// The fits of one series "x" with one lag count: per seed its baseline and
// network 1, and with fallbackSic a network 2 of the last seed, testable.
void makeFits(const Case& c, std::vector<ManifestRun>& runs, std::vector<FitRecord>& fits) {
  for (size_t s = 0; s < c.seeds.size(); ++s) {
    ManifestRun r;
    r.series = "x";
    r.run = "x-l1-s" + std::to_string(s + 1);
    r.lags = 1;
    r.seed = int32_t(s + 1);
    r.ntobs = 100;
    runs.push_back(r);
    FitRecord base;
    base.run = int32_t(s);
    base.mse = 1.0;
    base.lmaxAll = base.test.lmax = std::nan("");
    fits.push_back(base);
    FitRecord f;
    f.run = int32_t(s);
    f.h = 1;
    f.mse = 0.5 - 0.01 * double(s);
    f.sic = -1.0 - 0.1 * double(s + 1);
    f.nexp = 1;
    f.lmaxAll = f.test.lmax = c.seeds[s].lmax;
    f.test.imax = 1;
    f.test.t[summary::kernelNW] = c.seeds[s].lmax / 0.01;
    f.test.pPos[summary::kernelNW] = c.seeds[s].pPos;
    f.test.pNeg[summary::kernelNW] = 1.0 - c.seeds[s].pPos;
    f.seNW = 0.01;
    if (!c.seeds[s].testable) f.untestable = "floored";
    fits.push_back(f);
  }
  if (!std::isnan(c.fallbackSic)) {
    FitRecord f = fits.back();
    f.h = 2;
    f.mse = 0.45;
    f.sic = c.fallbackSic;
    f.untestable.clear();
    f.test.pPos[summary::kernelNW] = 0.9;  // no chaos
    f.test.pNeg[summary::kernelNW] = 0.01;
    fits.push_back(f);
  }
}

// The case's fits as collect takes them: grouped by seed, each seed's SIC
// choice, and the series' stability.
struct Collected {
  std::vector<ManifestRun> runs;
  std::vector<FitRecord> fits;
  std::vector<study::SeedGroup> groups;
  std::vector<study::SeriesChoice> choices;
  std::vector<study::Stability> stability;
};
Collected collected(const Case& c) {
  Collected k;
  makeFits(c, k.runs, k.fits);
  k.groups = study::groupSeeds(k.runs, k.fits);
  k.choices = study::chooseBySic(k.runs, std::vector<bool>(k.runs.size(), true), k.fits, k.groups);
  k.stability = study::stabilityOf(k.runs, k.fits, k.groups, k.choices);
  return k;
}

TEST(QuotedLambda, MedianRangeAndSdOfTheTestableSeedsAndTheVerdictThatNeedsThemAll) {
  const double nan = std::nan("");
  const Case cases[] = {
      // Every seed chaos: the verdict stands; the median of four is the mean of the middle two.
      {"all chaos", {{0.04, 1e-9, true}, {0.05, 1e-9, true}, {0.12, 1e-9, true}, {0.045, 1e-9, true}}, nan, "chaos",
       true, 4, 0.0475, 0.04, 0.12},
      // The best of seeds says chaos, one testable seed does not: undecided, with the count.
      {"one seed undecided", {{0.04, 1e-9, true}, {0.001, 0.4, true}, {0.05, 1e-9, true}, {0.06, 1e-9, true}}, nan,
       "undecided", true, 4, 0.045, 0.001, 0.06},
      // A seed without a test neither blocks chaos nor enters the median.
      {"one seed not testable", {{0.04, 1e-9, true}, {9.0, 1e-9, false}, {0.05, 1e-9, true}, {0.06, 1e-9, true}}, nan,
       "chaos", true, 3, 0.05, 0.04, 0.06},
      // Two of four testable, both chaos: the verdict stands, but half the seeds are not robust.
      {"half testable", {{0.04, 1e-9, false}, {9.0, 1e-9, false}, {0.05, 1e-9, true}, {0.06, 1e-9, true}}, nan,
       "chaos", false, 2, 0.055, 0.05, 0.06},
      // No seed's own choice carries a test, the fallback beats the mean: inconclusive.
      {"none testable", {{0.04, 1e-9, false}, {0.05, 1e-9, false}, {0.05, 1e-9, false}, {0.06, 1e-9, false}}, -0.5,
       "inconclusive", false, 0, nan, nan, nan},
      // The fallback's SIC equals the baseline's: no testable network beats the mean.
      {"fallback at the baseline", {{0.04, 1e-9, false}, {0.05, 1e-9, false}, {0.05, 1e-9, false}, {0.06, 1e-9, false}},
       0.0, "no verdict", false, 0, nan, nan, nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Collected k = collected(c);
    const auto& [runs, fits, groups, choices, st] = k;
    ASSERT_EQ(st.size(), 1u);
    ASSERT_EQ(st[0].seedFits.size(), c.seeds.size());
    const study::QuotedLambda q = study::quotedLambda(fits, st[0]);
    EXPECT_EQ(q.testable, c.testable);
    EXPECT_EQ(st[0].robust, c.robust);
    if (std::isnan(c.median)) {
      EXPECT_TRUE(std::isnan(q.median) && std::isnan(q.low) && std::isnan(q.high) && std::isnan(q.sd));
    } else {
      EXPECT_DOUBLE_EQ(q.median, c.median);
      EXPECT_EQ(q.low, c.low);
      EXPECT_EQ(q.high, c.high);
      // The sd of the testable seeds' values, divisor n - 1.
      std::vector<double> v;
      for (const SeedFit& s : c.seeds) {
        if (s.testable) v.push_back(s.lmax);
      }
      double mean = 0.0, ss = 0.0;
      for (double x : v) mean += x / double(v.size());
      for (double x : v) ss += (x - mean) * (x - mean);
      EXPECT_NEAR(q.sd, std::sqrt(ss / double(v.size() - 1)), 1e-15);
    }
    const study::SeriesVerdict sv =
        study::seriesVerdict(fits, groups, choices[0], st[0], study::baselineSic(fits, groups, "x"));
    EXPECT_EQ(sv.word, c.word);
    EXPECT_EQ(sv.why.empty(), sv.word == study::verdictWord(fits[size_t(study::verdictFit(groups, choices[0]))]))
        << sv.why;
  }
}

TEST(QuotedLambda, SeedsDisagreeWhenTheirRangeExceedsFourErrorsOfTheFit) {
  // Values exact in binary, so that four errors are exactly the range.
  study::QuotedLambda q;
  q.low = 0.25;
  q.high = 0.75;
  EXPECT_TRUE(study::seedsDisagree(q, 0.0625));   // 0.5 > 0.25
  EXPECT_FALSE(study::seedsDisagree(q, 0.125));   // exactly four errors: not beyond them
  EXPECT_FALSE(study::seedsDisagree(q, 0.25));
  EXPECT_FALSE(study::seedsDisagree(q, std::nan("")));
  q.low = std::nan("");
  EXPECT_FALSE(study::seedsDisagree(q, 0.0625));
}

// What printVerdicts prints of the case's fits.
std::string verdictText(const Case& c) {
  const Collected k = collected(c);
  char* buf = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buf, &size);
  study::printVerdicts(out, k.runs, k.fits, k.groups, k.choices, k.stability, {});
  std::fclose(out);
  const std::string text(buf, size);
  std::free(buf);
  return text;
}

TEST(QuotedLambda, TheVerdictLineGivesTheValueToQuoteAndSaysWhenFitsOfEqualQualityDisagree) {
  const double nan = std::nan("");
  // The four seeds of the Lorenz fits at 4 lags: two on the true exponent, two
  // on a spurious top, all significant; each fit's error 0.01.
  const Case lorenz = {"lorenz", {{0.0435, 1e-9, true}, {0.0444, 1e-9, true}, {0.121, 1e-9, true}, {0.124, 1e-9, true}},
                       nan, "chaos", true, 4, 0.0827, 0.0435, 0.124};
  const std::string text = verdictText(lorenz);
  // The verdict is the best of seeds' (seed 4), under it the median of the four.
  EXPECT_NE(text.find(" x                        1    1     4     -1.40000      0.1240     12.40      1e-09  chaos          4/4\n"
                      "   lambda_max to quote: 0.0827, the median of 4 seeds' own choices (range 0.0435 .. 0.1240, sd "
                      "0.0454); SE(NW) of this fit 0.01\n"
                      "   fits of equal quality disagree: the seeds' choices range over 0.0435 .. 0.1240, more than 4 HAC "
                      "errors (0.04): lambda_max is not determined to better than that range\n"),
            std::string::npos)
      << text;
  // Within four errors of one another: no such line.
  const Case close = {"close", {{0.04, 1e-9, true}, {0.05, 1e-9, true}, {0.06, 1e-9, true}, {0.07, 1e-9, true}}, nan,
                      "chaos", true, 4, 0.055, 0.04, 0.07};
  const std::string quiet = verdictText(close);
  EXPECT_NE(quiet.find("   lambda_max to quote: 0.0550, the median of 4 seeds' own choices (range 0.0400 .. 0.0700, sd "
                       "0.0129); SE(NW) of this fit 0.01\n"),
            std::string::npos)
      << quiet;
  EXPECT_EQ(quiet.find("disagree"), std::string::npos) << quiet;
  // One seed undecided: the verdict column says so, a line gives the count.
  const Case one = {"one", {{0.04, 1e-9, true}, {0.001, 0.4, true}, {0.05, 1e-9, true}, {0.06, 1e-9, true}}, nan,
                    "undecided", true, 4, 0.045, 0.001, 0.06};
  const std::string undecided = verdictText(one);
  EXPECT_NE(undecided.find("      0.0600      6.00      1e-09  undecided      4/4\n"
                           "   undecided: this fit says chaos, but only 3 of the 4 seeds' own choices that carry a test "
                           "have a significantly positive lambda_max\n"),
            std::string::npos)
      << undecided;
}

}  // namespace
}  // namespace tarno::test
