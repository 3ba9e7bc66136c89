// Whole-program runs on series of extreme magnitude: the baseline of a series
// far from zero, the data limit that keeps every sum finite, and runs at it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/control_text.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/series.h"

namespace tarno {
namespace {

using test::ControlSpec;
using test::ProcessRun;
using test::ScratchDir;

const std::string prompts = "  title:\n  minimum and maximum # of hiddens:\n";

// x_1..x_n of the Henon map x_{t+1} = 1 - 1.4 x_t^2 + 0.3 x_{t-1}, after 100
// steps from (0.1, 0.2).
std::vector<double> henon(int n) { return test::henonOrbit(n, 0.1, 0.2, 102); }

ControlSpec spec(int ntobs, int hmin, int hmax) {
  ControlSpec s;
  s.ntobs = ntobs;
  s.nlag = 1;
  s.hmin = hmin;
  s.hmax = hmax;
  return s;
}

// The three values of the report's baseline record.
struct Baseline {
  double mean, mse, sic;
};
Baseline baselineOf(const std::string& report) {
  const std::string label = "     Y Mean, MSE, and SIC: ";
  const size_t at = report.find(label);
  EXPECT_NE(at, std::string::npos) << report;
  if (at == std::string::npos) return {NAN, NAN, NAN};
  const std::string f = report.substr(at + label.size(), 48);
  return {std::strtod(f.substr(0, 16).c_str(), nullptr), std::strtod(f.substr(16, 16).c_str(), nullptr),
          std::strtod(f.substr(32, 16).c_str(), nullptr)};
}

TEST(Magnitude, BaselineOfASeriesFarFromZeroIsItsMeanSquaredDeviation) {
  // The mean of the squares minus the square of the mean loses every digit
  // of the variance once the level is large: the Henon series plus 1e7 gave
  // 0.265625 for 0.532, plus 1e8 a negative MSE and SIC NaN. The record must
  // show (1/n) sum (y_t - m)^2, computed here in long double around the
  // exact mean. The program's running mean is a few units in the last place
  // of the level off that mean, which adds its square at most.
  const struct {
    const char* name;
    double level;
    bool constant;  // 0.7 throughout instead of the Henon series
  } cases[] = {
      {"Henon", 0, false},         {"Henon plus 1e7", 1e7, false}, {"Henon plus 1e8", 1e8, false},
      {"Henon plus 1e12", 1e12, false}, {"constant 0.7", 0.7, true},
  };
  const int n = 1500;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x = henon(n + 1);
    for (double& v : x) v = c.constant ? c.level : v + c.level;
    long double sum = 0;
    for (int t = 1; t <= n; ++t) sum += x[t];
    const long double m = sum / n;
    long double dev = 0;
    for (int t = 1; t <= n; ++t) dev += (x[t] - m) * (x[t] - m);
    const double want = double(dev / n);

    ScratchDir dir;
    dir.put("run.ctl", test::controlText(spec(n, 1, 0)));  // header and baseline only
    dir.put("data.dat", test::dataText(x, 1));
    const ProcessRun run = test::runTarno(dir, {"run.ctl"});
    ASSERT_EQ(run.status, exitOk) << run.out;
    const Baseline b = baselineOf(dir.get("report.out"));
    EXPECT_NEAR(b.mean, double(m), 5e-6 * std::fabs(double(m)));
    const double ulps = 1e-12 * std::fabs(double(m));
    EXPECT_GE(b.mse, 0.0);
    EXPECT_NEAR(b.mse, want, 5e-6 * want + ulps * ulps);
    EXPECT_NEAR(b.sic, std::log(b.mse) + std::log(double(n)) / n, 5e-6 * std::fabs(b.sic));
  }
}

TEST(Magnitude, ValuesBeyondTheDataLimitAreRefusedByLine) {
  // Finite values whose squares or sums the arithmetic cannot hold: the run
  // refuses the first target or lagged input beyond 1e18 in magnitude,
  // naming the file, the line and the text, before any result file exists.
  const std::vector<double> base = henon(200);
  auto with = [&](int k, double v) {
    std::vector<double> x = base;
    x[size_t(k)] = v;
    return x;
  };
  std::vector<double> growth;  // 1.5^t, t = 1..200: beyond 1e18 from t = 103, beyond 1e150 later
  for (int t = 1; t <= 200; ++t) growth.push_back(std::pow(1.5, t));
  const struct {
    const char* name;
    std::vector<double> series;
  } cases[] = {
      {"one outlier of 1e30", with(50, 1e30)},
      {"a value beyond a 4-byte real", with(0, 4e38)},
      {"a value of -1e19", with(120, -1e19)},
      {"just above the limit", with(7, 1.0000000000000002e18)},
      {"a series growing past 1e150", growth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = test::dataText(c.series, 1);
    // The first line and value beyond the limit, found in the text itself.
    const std::vector<std::string> lines = test::splitLines(data);
    size_t line = 0;
    std::string text;
    for (size_t i = 0; i < lines.size() && text.empty(); ++i) {
      size_t p = lines[i].find(' ');  // after the first, dropped number
      while (p != std::string::npos && text.empty()) {
        const size_t q = lines[i].find(' ', p + 1);
        const std::string v = lines[i].substr(p + 1, q == std::string::npos ? q : q - p - 1);
        if (std::fabs(std::strtod(v.c_str(), nullptr)) > 1e18) {
          line = i + 1;
          text = v;
        }
        p = q;
      }
    }
    ASSERT_FALSE(text.empty());
    ScratchDir dir;
    dir.put("run.ctl", test::controlText(spec(int(lines.size()), 1, 1)));
    dir.put("data.dat", data);
    const ProcessRun run = test::runTarno(dir, {"run.ctl"});
    EXPECT_EQ(run.status, exitFileError);
    EXPECT_EQ(run.out, prompts + "  Input error in file data.dat, line " + std::to_string(line) + ": \"" + text +
                               "\" is larger than 1e+18 in magnitude\n");
    EXPECT_FALSE(dir.has("report.out"));
  }
}

TEST(Magnitude, SeriesAtTheDataLimitGiveNumbersEverywhere) {
  // Targets and lagged inputs up to 1e18 in magnitude, the limit itself
  // included: every record of every file holds numbers, no NaN, no infinity
  // and no field too narrow for its value.
  std::vector<double> x = henon(301);
  for (double& v : x) v *= 7.5e17;
  x[100] = 1e18;
  x[200] = -1e18;
  const struct {
    const char* name;
    int lesw, iscale;
  } cases[] = {
      {"with the exponents", 1, 0},
      {"standardised inputs", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControlSpec s = spec(300, 1, 2);
    s.lesw = c.lesw;
    s.iscale = c.iscale;
    s.parsw = 1;
    s.fitsw = 1;
    s.dersw = 1;
    ScratchDir dir;
    dir.put("run.ctl", test::controlText(s));
    dir.put("data.dat", test::dataText(x, 1));
    const ProcessRun run = test::runTarno(dir, {"run.ctl"});
    ASSERT_EQ(run.status, exitOk) << run.out;
    for (const char* f : {"report.out", "param.out", "fitted.out", "deriv.out"}) {
      const std::string text = dir.get(f);
      if (std::string(f) == "report.out") {
        EXPECT_NE(text.find("\n  Hiddens  2:"), std::string::npos);
      }
      for (const char* bad : {"NaN", "Inf", "*"}) EXPECT_EQ(text.find(bad), std::string::npos) << f << ": " << bad;
    }
    for (const char* bad : {"NaN", "Inf", "*"}) EXPECT_EQ(run.out.find(bad), std::string::npos) << bad;
  }
}

}  // namespace
}  // namespace tarno
