// The Gaussian surrogates of tarno-prep: the normal scores' correlations kept
// under a static transform where IAAFT loses them, the scores they rest on,
// the title, and the store that a study's runs share.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "normal_scores.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"
#include "study_tools.h"

namespace tarno::test {
namespace {

const std::string prep = TARNO_PREP;

// exp of the Gaussian AR(1) x(t) = 0.7 x(t-1) + e(t), unit variance: a linear
// Gaussian process through a monotone static transform, the surrogates' null.
std::vector<double> expAr1(int n, unsigned seed) {
  std::mt19937_64 g(seed);
  std::normal_distribution<double> e(0.0, std::sqrt(1.0 - 0.49));
  std::vector<double> x;
  double v = 0.0;
  for (int t = 0; t < n + 200; ++t) {
    v = 0.7 * v + e(g);
    if (t >= 200) x.push_back(std::exp(v));
  }
  return x;
}

// The lag-1 correlation of the normal scores of x's ranks.
double scoresLag1(const std::vector<double>& x) {
  const size_t n = x.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&x](size_t a, size_t b) { return x[a] < x[b]; });
  const std::vector<double> scores = prep::normalScores(n);
  std::vector<double> g(n);
  for (size_t j = 0; j < n; ++j) g[order[j]] = scores[j];
  double c = 0.0, v = 0.0;
  for (size_t t = 0; t < n; ++t) v += g[t] * g[t];
  for (size_t t = 1; t < n; ++t) c += g[t] * g[t - 1];
  return c / v;
}

TEST(NormalScores, QuantilesAndLogarithmOfPlainArithmetic) {
  // R's qnorm, to the approximation's 1.2e-9.
  const struct {
    double p, q;
  } cases[] = {{1e-6, -4.753424309}, {0.001, -3.090232306}, {0.02, -2.053748911}, {0.3, -0.5244005127},
               {0.5, 0.0},           {0.975, 1.959963985},  {0.999, 3.090232306}};
  for (const auto& c : cases) EXPECT_NEAR(prep::normalQuantile(c.p), c.q, 1.2e-9 * std::max(1.0, std::fabs(c.q))) << c.p;
  for (double x : {1e-300, 1e-8, 0.7071, 0.999, 1.0, 1.4142, 3.0, 1e8, 1e300}) {
    EXPECT_NEAR(prep::plainLog(x), std::log(x), 4e-16 * std::max(1.0, std::fabs(std::log(x)))) << x;
  }
  const std::vector<double> s = prep::normalScores(1001);
  EXPECT_EQ(s[500], 0.0);
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(s[i], -s[s.size() - 1 - i]);
    if (i > 0) {
      EXPECT_LT(s[i - 1], s[i]);
    }
  }
}

TEST(PrepGaussianSurrogate, KeepsTheNormalScoresCorrelationWhereIaaftLosesIt) {
  // exp(AR(1) 0.7), 2000 values: the scores' lag-1 correlation is about 0.7.
  // IAAFT matches the raw periodogram, which the transform distorts, and its
  // scores' correlation falls to about 0.59; the Gaussian kind keeps 0.7.
  ScratchDir dir;
  dir.put("s.txt", seriesText(expAr1(2000, 1)));
  ASSERT_EQ(runProcess(dir, prep, {"--lags", "1", "s.txt", "plain.dat"}).status, 0);
  const std::vector<double> x = lagOneSeries(dir.lines("plain.dat"));
  std::vector<double> sorted = x;
  std::sort(sorted.begin(), sorted.end());
  const double target = scoresLag1(x);
  EXPECT_NEAR(target, 0.7, 0.03);
  for (const std::string kind : {"iaaft", "gaussian"}) {
    double mean = 0.0;
    for (const std::string seed : {"1", "2", "3"}) {
      const std::string name = kind + seed + ".dat";
      const ProcessRun r =
          runProcess(dir, prep, {"--lags", "1", "--surrogate", seed, "--surrogate-kind", kind, "s.txt", name});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::vector<double> s = lagOneSeries(dir.lines(name));
      std::vector<double> ss = s;
      std::sort(ss.begin(), ss.end());
      EXPECT_EQ(ss, sorted);  // the very same doubles
      EXPECT_NE(s, x);
      mean += scoresLag1(s) / 3.0;
    }
    SCOPED_TRACE(kind);
    if (kind == "gaussian") {
      EXPECT_NEAR(mean, target, 0.01);
    } else {
      EXPECT_LT(mean, target - 0.05);
    }
  }
}

TEST(PrepGaussianSurrogate, TheTitleNamesTheKindAndKindsAreChecked) {
  ScratchDir dir;
  dir.put("s.txt", seriesText(expAr1(40, 1)));
  const ProcessRun r = runProcess(dir, prep, {"--lags", "1", "--surrogate", "42", "--surrogate-kind", "gaussian",
                                              "--control", "c.ctl", "s.txt", "d.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(splitLines(dir.get("c.ctl"))[1], "Series s.txt, 1 lags [surrogate 42 gaussian]");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--surrogate", "1", "--surrogate-kind", "aaft"}, "--surrogate-kind: \"aaft\" is not iaaft or gaussian"},
      {{"--surrogate-kind", "gaussian"}, "--surrogate-kind applies to a surrogate: give --surrogate SEED as well"},
      {{"--surrogate-store", "x.txt"}, "--surrogate-store applies to a surrogate: give --surrogate SEED as well"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--lags", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"s.txt", "e.dat"});
    const ProcessRun e = runProcess(dir, prep, args);
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.err.find(c.message), std::string::npos) << e.err;
    EXPECT_FALSE(dir.has("e.dat"));
  }
}

TEST(PrepGaussianSurrogate, AStoreIsMadeOnceAndReadBackToTheSameBytes) {
  // The data files and consoles made from a store are those made without one;
  // a store of another seed, kind or series is refused.
  ScratchDir dir;
  dir.put("s.txt", seriesText(expAr1(500, 4)));
  dir.put("t.txt", seriesText(expAr1(500, 5)));
  const auto make = [&](const std::string& series, const std::string& seed, const std::string& kind,
                        const std::string& store, const std::string& name) {
    std::vector<std::string> args = {"--lags", "2", "--standardise", "--surrogate", seed, "--surrogate-kind", kind};
    if (!store.empty()) args.insert(args.end(), {"--surrogate-store", store});
    args.insert(args.end(), {series, name});
    return runProcess(dir, prep, args);
  };
  const ProcessRun plain = make("s.txt", "9", "gaussian", "", "plain.dat");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const ProcessRun first = make("s.txt", "9", "gaussian", "store.txt", "first.dat");
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(dir.has("store.txt"));
  EXPECT_EQ(splitLines(dir.get("store.txt")).size(), 501u);
  const ProcessRun again = make("s.txt", "9", "gaussian", "store.txt", "again.dat");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(dir.get("first.dat"), dir.get("plain.dat"));
  EXPECT_EQ(dir.get("again.dat"), dir.get("plain.dat"));
  const auto console = [](const ProcessRun& r) { return splitLines(r.out)[0]; };
  EXPECT_EQ(console(again), console(plain));

  const struct {
    std::string series, seed, kind, message;
  } cases[] = {
      {"s.txt", "10", "gaussian", "store.txt holds the gaussian surrogate 9, not the gaussian surrogate 10"},
      {"s.txt", "9", "iaaft", "store.txt holds the gaussian surrogate 9, not the iaaft surrogate 9"},
      {"t.txt", "9", "gaussian", "store.txt holds 500 values that are not those of the series so prepared (500)"},
  };
  for (const auto& c : cases) {
    const ProcessRun r = make(c.series, c.seed, c.kind, "store.txt", "bad.dat");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(dir.has("bad.dat"));
  }
}

TEST(PrepGaussianSurrogate, ARefusedCallLeavesNoStore) {
  // A data file name that is taken, or a control file that would be refused,
  // stops the call before the store is written.
  ScratchDir dir;
  dir.put("s.txt", seriesText(expAr1(500, 4)));
  dir.put("taken.dat", "x\n");
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--surrogate-store", "st1.txt", "s.txt", "taken.dat"}, 2},
      {{"--surrogate-store", "st2.txt", "--control", "c.ctl", "--hmax", "200", "s.txt", "d.dat"}, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--lags", "2", "--surrogate", "3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessRun r = runProcess(dir, prep, args);
    SCOPED_TRACE(r.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"s.txt", "taken.dat"}));
  }
}

}  // namespace
}  // namespace tarno::test
