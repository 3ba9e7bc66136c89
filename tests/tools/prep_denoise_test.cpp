// tarno-prep --denoise: the noise level against the noise put in, clean
// series left as they are, the guard's refusals, and the whole command (prep,
// tarno, summary) bringing lambda_max of a noisy logistic map back to ln 2.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "denoised_note.h"
#include "noise_reduction.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/series.h"
#include "study_tools.h"

namespace tarno::test {
namespace {

using prep::NoiseLevel;
using prep::noiseLevel;
using prep::reductionPass;
using prep::reductionWindow;

const std::string prepTool = TARNO_PREP;
const std::string summary = TARNO_SUMMARY;
const std::string study = TARNO_STUDY;
const std::string denoisedSaid = "Denoised series (nr2 in the title): only lambda_max was validated";

double sdOf(const std::vector<double>& x) {
  double mean = 0.0, squares = 0.0;
  for (double v : x) mean += v;
  mean /= double(x.size());
  for (double v : x) squares += (v - mean) * (v - mean);
  return std::sqrt(squares / double(x.size()));
}

// x with normal measurement noise of share times its sd added (Box-Muller on a fixed generator).
std::vector<double> withNoise(std::vector<double> x, double share, uint64_t seed) {
  const double sigma = share * sdOf(x);
  std::mt19937_64 g(seed);
  const double pi = std::acos(-1.0);
  for (double& v : x) {
    const double u1 = (double(g() >> 11) + 0.5) / 9007199254740992.0;
    const double u2 = (double(g() >> 11) + 0.5) / 9007199254740992.0;
    v += sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * pi * u2);
  }
  return x;
}

TEST(PrepDenoise, NoiseLevelWithinAQuarterOfTheNoisePutIn) {
  struct Case { const char* name; std::vector<double> clean; double share; };
  const Case cases[] = {{"logistic, 1 %", logisticOrbit(7000, 0.3, 100), 0.01},
                        {"logistic, 2 %", logisticOrbit(7000, 0.3, 100), 0.02},
                        {"logistic, 5 %", logisticOrbit(7000, 0.3, 100), 0.05},
                        {"Henon, 2 %", henonOrbit(7000), 0.02}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double sigma = c.share * sdOf(c.clean);
    const NoiseLevel level = noiseLevel(withNoise(c.clean, c.share, 7));
    EXPECT_NEAR(level.sigma / sigma, 1.0, 0.25);
    EXPECT_LT(level.rho, 0.5);
  }
}

TEST(PrepDenoise, CleanSeriesMoveByLessThanATenThousandthOfTheirSd) {
  // Two passes as the command makes them, also where the command would say
  // "no effect" and not make them. The rms of the change is held to 1e-4 of
  // the sd; the few windows of a short clean series that have a neighbour
  // within eps move by up to about eps (below 1e-3 of the sd). Each map has
  // the lags it needs: windows of 3 for the logistic map, 5 for Henon's.
  struct Case { std::vector<double> clean; int32_t nlag; };
  const Case cases[] = {{logisticOrbit(500, 0.3, 100), 1}, {logisticOrbit(2000, 0.3, 100), 1}, {henonOrbit(500), 2}, {henonOrbit(2000), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clean.size());
    std::vector<double> x = c.clean, y;
    for (int pass = 0; pass < 2; ++pass) {
      reductionPass(x, reductionWindow(c.nlag), 2.0 * noiseLevel(x).sigma, y);
      x.swap(y);
    }
    double squares = 0.0, largest = 0.0;
    for (size_t t = 0; t < x.size(); ++t) {
      squares += (x[t] - c.clean[t]) * (x[t] - c.clean[t]);
      largest = std::fmax(largest, std::fabs(x[t] - c.clean[t]));
    }
    EXPECT_LT(std::sqrt(squares / double(x.size())), 1e-4 * sdOf(c.clean));
    EXPECT_LT(largest, 1e-3 * sdOf(c.clean));
  }
}

TEST(PrepDenoise, PassMeansTheMiddleValuesOfTheWindowsWithinEps) {
  // Windows of 3: (0,1,0) at t = 1, 5 and (0,1.05,0.01) at t = 3 lie within
  // 0.1 of each other; every other window is far from them and alone.
  const std::vector<double> x = {0, 1, 0, 1.05, 0.01, 1, 0, 7, 20};
  std::vector<double> y;
  const double share = reductionPass(x, 3, 0.1, y);
  const double mean = (1.0 + 1.05 + 1.0) / 3.0;
  const std::vector<double> expected = {0, mean, 0.005, mean, 0.005, mean, 0, 7, 20};
  ASSERT_EQ(y.size(), x.size());
  for (size_t t = 0; t < x.size(); ++t) EXPECT_DOUBLE_EQ(y[t], expected[t]) << "t = " << t;
  // Neighboured: t = 1..5 (the windows at 2 and 4 are (1,0,1.05) and (1.05,0.01,1)); alone: 6, 7.
  EXPECT_DOUBLE_EQ(share, 5.0 / 7.0);
}

TEST(PrepDenoise, CleanSeriesIsLeftAsItIsWithTheTitleShowingTheStep) {
  ScratchDir dir;
  dir.put("s.txt", seriesText(logisticOrbit(2001, 0.3, 100)));
  const ProcessRun plain = runProcess(dir, prepTool, {"--lags", "1", "--standardise", "s.txt", "plain.dat"});
  const ProcessRun r = runProcess(
      dir, prepTool, {"--lags", "1", "--denoise", "--log", "--standardise", "--control", "d.ctl", "s.txt", "d.dat"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("--denoise: no effect: the noise level is below 0.1 % of the sd"), std::string::npos)
      << r.out;
  EXPECT_EQ(splitLines(dir.get("d.ctl"))[1], "Series s.txt, 1 lags [log nr2 std]");
  const ProcessRun same = runProcess(dir, prepTool, {"--lags", "1", "--denoise", "--standardise", "s.txt", "same.dat"});
  ASSERT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(dir.get("same.dat"), dir.get("plain.dat"));
}

TEST(PrepDenoise, RefusesWhatDoesNotLookLikeDeterminismPlusMeasurementNoise) {
  struct Case { const char* name; std::string series; std::string why; };
  std::string constant, shortSeries;
  for (int t = 0; t < 100; ++t) constant += "3\n";
  for (double v : logisticOrbit(30, 0.3, 100)) shortSeries += std::to_string(v) + "\n";
  const Case cases[] = {
      // The linear autoregression of the examples: rho near 1.
      {"AR(2)", fileBytes(std::string(EXAMPLES_DIR) + "/ar2/ar2.series"), "(limit 20 %), rho 1."},
      {"logistic under 30 % noise", seriesText(withNoise(logisticOrbit(2000, 0.3, 100), 0.3, 3)), "% of the sd (limit 20 %)"},
      {"constant", constant, "are all equal"},
      {"too short", shortSeries, "needs at least 35"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.put("s.txt", c.series);
    const ProcessRun r = runProcess(dir, prepTool, {"--lags", "2", "--denoise", "--control", "d.ctl", "s.txt", "d.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("d.dat")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("d.ctl")));
  }
  ScratchDir dir;
  dir.put("s.txt", cases[0].series);
  const ProcessRun r = runProcess(dir, prepTool, {"--lags", "2", "--denoise", "s.txt", "d.dat"});
  EXPECT_NE(r.err.find("limit 0.5): the series does not look like a low-dimensional deterministic signal plus "
                       "measurement noise; no file written"),
            std::string::npos)
      << r.err;
}

TEST(PrepDenoise, TheGuardJudgesAnOversampledFlowAtItsOwnTimeScaleAndStillRefusesStochasticSeries) {
  // An oversampled flow is smooth from one value to the next, so that rho at
  // neighbouring values is near 1; at the lag where its autocorrelation falls
  // below 1/2 its determinism shows. The noise level is still that of
  // neighbouring values. A map has the time scale 1; linear and stochastic
  // series stay refused at theirs. The noise level of a flow holds the error
  // of interpolating its smooth signal as well: some 30 % high at 2 %.
  std::mt19937_64 g(5);
  std::normal_distribution<double> z(0.0, 1.0);
  std::vector<double> ar1(3300, 0.0), garch, tar(3300, 0.0);
  double h = 1.0, e = 0.0;
  for (size_t t = 1; t < ar1.size(); ++t) {
    ar1[t] = 0.95 * ar1[t - 1] + z(g);
    tar[t] = (tar[t - 1] <= 0.0 ? 0.6 : -0.5) * tar[t - 1] + z(g);
    h = 0.1 + 0.1 * e * e + 0.8 * h;
    e = std::sqrt(h) * z(g);
    garch.push_back(e);
  }
  const auto tail = [](const std::vector<double>& x) { return std::vector<double>(x.end() - 3000, x.end()); };
  struct Case {
    const char* name;
    std::vector<double> series;
    double noise;      // the share of the sd put in; 0 for a series to refuse
    int32_t spacing;   // the time scale
    std::string said;  // in the console or the refusal
  };
  const Case cases[] = {
      {"Lorenz x every 0.05, 2 %", withNoise(lorenzX(3000, 0.05), 0.02, 1), 0.02, 5,
       "at a spacing of 5 values, where the autocorrelation falls below 1/2"},
      {"Lorenz x every 0.02, 5 %", withNoise(lorenzX(3000, 0.02), 0.05, 2), 0.05, 13, "at a spacing of 13 values"},
      {"Rossler x every 0.2, 1 %", withNoise(rosslerX(3000, 0.2), 0.01, 3), 0.01, 5, "at a spacing of 5 values"},
      {"Rossler x every 0.1, 5 %", withNoise(rosslerX(3000, 0.1), 0.05, 4), 0.05, 10, "at a spacing of 10 values"},
      {"Henon, 2 %", withNoise(henonOrbit(3000), 0.02, 5), 0.02, 1, "pass 2: windows of 5, eps"},
      {"AR(1) 0.95", tail(ar1), 0.0, 12, "rho 0.898 at a spacing of 12 values"},
      {"GARCH(1,1)", tail(garch), 0.0, 1, "(limit 20 %), rho 1."},
      {"threshold AR", tail(tar), 0.0, 1, "(limit 20 %), rho 1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(prep::timeScale(c.series), c.spacing);
    ScratchDir dir;
    dir.put("s.txt", seriesText(c.series));
    const ProcessRun r = runProcess(dir, prepTool, {"--lags", "2", "--denoise", "s.txt", "d.dat"});
    EXPECT_EQ(r.status, c.noise > 0.0 ? 0 : 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
    if (c.noise > 0.0) {
      EXPECT_NEAR(noiseLevel(c.series).sigma / (c.noise * sdOf(c.series)), 1.0, c.spacing > 1 ? 0.4 : 0.25);
      EXPECT_LT(noiseLevel(c.series, c.spacing).rho, 0.5);
    }
  }
}

// lambda_max of the SIC choice, from tarno-summary's CSV of the run in dir.
double chosenLambda(const ScratchDir& dir, const std::string& csv) {
  const std::vector<std::string> lines = splitLines(dir.get(csv));
  std::vector<std::string> names;
  std::istringstream header(lines.at(0));
  for (std::string f; std::getline(header, f, ',');) names.push_back(f);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> fields;
    std::istringstream row(lines[i]);
    for (std::string f; std::getline(row, f, ',');) fields.push_back(f);
    size_t choice = 0, lambda = 0;
    for (size_t k = 0; k < names.size(); ++k) {
      if (names[k] == "sic_choice") choice = k;
      if (names[k] == "lambda_max") lambda = k;
    }
    if (fields.at(choice) == "1") return std::stod(fields.at(lambda));
  }
  return NAN;
}

TEST(PrepDenoise, WholeCommandBringsLambdaMaxOfANoisyLogisticMapBackToLn2) {
  if (!isExecutable(tarnoBinary())) GTEST_SKIP() << "tarno is not built";
  // 4000 observations under 2 % noise: the raw series' SIC choice fits the
  // noise and its lambda_max is some 0.1 low; after the noise reduction it is
  // within a few thousandths of ln 2.
  ScratchDir dir;
  dir.put("s.txt", seriesText(withNoise(logisticOrbit(4001, 0.3, 100), 0.02, 11)));
  double lambda[2] = {};
  std::string said[2];
  for (int denoised = 0; denoised < 2; ++denoised) {
    SCOPED_TRACE(denoised);
    const std::string run = denoised ? "nr" : "raw";
    std::vector<std::string> args = {"--lags", "1", "--control", run + ".ctl", "--hmax", "5", "--exponents",
                                     "--maxit", "500", "s.txt", run + ".dat"};
    if (denoised) args.insert(args.begin(), "--denoise");
    const ProcessRun p = runProcess(dir, prepTool, args);
    ASSERT_EQ(p.status, 0) << p.err;
    const ProcessRun t = runTarno(dir, {run + ".ctl"});
    ASSERT_EQ(t.status, 0) << t.err;
    const ProcessRun s = runProcess(dir, summary, {run + ".out", "--csv", run + ".csv"});
    ASSERT_EQ(s.status, 0) << s.err;
    lambda[denoised] = chosenLambda(dir, run + ".csv");
    said[denoised] = s.out;
  }
  const double ln2 = std::log(2.0);
  EXPECT_GT(std::fabs(lambda[0] - ln2), 0.05) << lambda[0];
  EXPECT_LT(std::fabs(lambda[1] - ln2), 0.03) << lambda[1];
  // Only the summary of the denoised run says what may be reported from it.
  EXPECT_EQ(said[0].find(denoisedSaid), std::string::npos) << said[0];
  EXPECT_NE(said[1].find(denoisedSaid + " after the noise reduction; the other exponents, their sums and the "
                                        "dimensions made from them should not be reported from this run.\n"),
            std::string::npos)
      << said[1];
}

TEST(PrepDenoise, ADenoisedSeriesIsKnownByNr2AmongTheTransformsThatEndTheTitle) {
  struct Case { const char* title; bool denoised; };
  const Case cases[] = {{"Series s.txt, 1 lags [log nr2 std]", true}, {"x [nr2]", true}, {"[diff nr2]", false},
                        {"Series s.txt, 1 lags [log diff std]", false}, {"my nr2 run", false},
                        {"a [nr2] b", false}, {"[nr20]", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(summary::fromDenoisedSeries(c.title), c.denoised) << c.title;
}

TEST(StudyDenoise, OneStudyHoldsASeriesWithAndWithoutTheNoiseReductionAndCollectNamesTheDenoisedOne) {
  NEED_STUDY_TOOLS();
  // The same noisy series twice: s denoised by its own transforms, raw as it
  // is; the study "wide" denoises every series, by the study-wide option.
  ScratchDir dir;
  const std::string noisy = seriesText(withNoise(logisticOrbit(300, 0.3, 100), 0.02, 5));
  dir.put("s.txt", noisy);
  dir.put("raw.txt", noisy);
  const std::vector<std::string> common = {"--lags", "1-2", "--hidden", "1", "--seeds", "1", "--exponents",
                                           "--maxit", "30"};
  for (std::vector<std::string> args : {std::vector<std::string>{"init", "mixed", "s.txt:denoise", "raw.txt"},
                                        std::vector<std::string>{"init", "wide", "s.txt", "--denoise"}}) {
    args.insert(args.end(), common.begin(), common.end());
    const ProcessRun init = runProcess(dir, study, args);
    ASSERT_EQ(init.status, 0) << init.err;
  }
  // With the common sample of 2 lags both lag counts reduce the noise with
  // windows of 5: one series for the two.
  std::vector<std::string> columns[2];
  for (int lag = 1; lag <= 2; ++lag) {
    SCOPED_TRACE(lag);
    const std::string l = std::to_string(lag);
    const std::string run = "mixed/runs/s-l" + l + "-s1/";
    EXPECT_EQ(splitLines(dir.get(run + "run.ctl"))[1], "Series s.txt, " + l + " lags [nr2]");
    EXPECT_EQ(splitLines(dir.get("mixed/runs/raw-l" + l + "-s1/run.ctl"))[1], "Series raw.txt, " + l + " lags");
    EXPECT_NE(dir.get(run + "run.dat"), dir.get("mixed/runs/raw-l" + l + "-s1/run.dat"));
    EXPECT_EQ(dir.get(run + "run.dat"), dir.get("wide/runs/s-l" + l + "-s1/run.dat"));
    for (const std::string& line : splitLines(dir.get(run + "run.dat"))) {
      columns[lag - 1].push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
    }
  }
  EXPECT_EQ(columns[0], columns[1]);
  ASSERT_EQ(runProcess(dir, study, {"run", "mixed"}).status, 0);
  const ProcessRun c = runProcess(dir, study, {"collect", "mixed"});
  ASSERT_EQ(c.status, 0) << c.out << c.err;
  EXPECT_NE(c.out.find("\nDenoised series (nr2 in the title of their runs): s: only lambda_max was validated after "
                       "the noise reduction; the other exponents, their sums and the dimensions made from them "
                       "should not be reported from their runs.\n"),
            std::string::npos)
      << c.out;
}

}  // namespace
}  // namespace tarno::test
