// Networks that cannot carry a test, on whole runs of small series made here:
// a flat fit (its exponents below the floor of the logarithm) and a network
// that nearly interpolates are named, coded in the CSV, and never given a
// verdict; the diagnostics' counts are those of the derivatives file.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/series.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarno::test {
namespace {

const std::string summary = TARNO_SUMMARY;
const std::string tarno = tarnoBinary();

// n values of a threshold series: -0.5 after a positive value, +0.5 after
// another, plus uniform noise of +-0.3 (a fixed generator): the best one-unit
// fit is a step, a logistic unit saturated at almost every observation.
std::string stepSeries(int n) {
  std::string s;
  unsigned state = 11;
  double x = 0.5;
  char buf[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%.17g\n", x);
    s += buf;
    state = state * 1103515245u + 12345u;
    const double u = double((state >> 8) & 0xffff) / 65536.0;
    x = (x > 0 ? -0.5 : 0.5) + 0.6 * (u - 0.5);
  }
  return s;
}

// The fields of a CSV line (no quoted fields), an empty last one included.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream in(line);
  for (std::string x; std::getline(in, x, ',');) f.push_back(x);
  if (!line.empty() && line.back() == ',') f.push_back("");
  return f;
}

// The field of column name in row r (1 = the first after the header) of a CSV text.
std::string csvField(const std::string& text, size_t r, const std::string& name) {
  const std::vector<std::string> lines = splitLines(text);
  const std::vector<std::string> head = fields(lines.at(0));
  for (size_t k = 0; k < head.size(); ++k) {
    if (head[k] == name) return fields(lines.at(r)).at(k);
  }
  ADD_FAILURE() << "no column " << name;
  return "";
}

struct Case {
  const char* name;
  std::string series;
  std::vector<std::string> prep;  // tarno-prep's options besides the files
  std::string code;               // the warning code that makes the network not testable
  std::string reason;             // the start of the reason the verdict gives
};

TEST(SummaryUntestable, FlooredAndInterpolatingNetworksAreNamedAndNeverDecisive) {
  if (!isExecutable(tarno)) GTEST_SKIP() << "tarno is not built yet (" << tarno << ")";
  const Case cases[] = {
      {"a step fit on the floor", stepSeries(200), {"--lags", "1", "--hmin", "1", "--hmax", "1", "--maxit", "1000"},
       "flat", " of the 199 observations ("},
      // 4 lags, 3 hidden units: 19 weights for 20 observations.
      {"an interpolating network", seriesText(logisticOrbit(24, 0.3)), {"--lags", "4", "--hmin", "3", "--hmax", "3", "--maxit", "1000"},
       "interpolating", "20 observations for 19 weights (1.05 per weight, below 3): the network can nearly interpolate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.put("s.txt", c.series);
    std::vector<std::string> prep = c.prep;
    prep.insert(prep.end(), {"--exponents", "--derivatives", "--control", "run.ctl", "s.txt", "run.dat"});
    ASSERT_EQ(runProcess(dir, TARNO_PREP, prep).status, 0);
    Launch diag;
    diag.env = {{"TARNO_DIAGNOSTICS", "run.diag"}};
    ASSERT_EQ(runProcess(dir, tarno, {"run.ctl"}, diag).status, 0);
    const ProcessRun r = runProcess(dir, summary, {"run.out", "--diagnostics", "run.diag", "--csv", "run.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The baseline and the one network; SIC chooses the network, which gets no verdict.
    const std::string csv = dir.get("run.csv");
    ASSERT_EQ(splitLines(csv).size(), 3u);
    ASSERT_EQ(csvField(csv, 2, "sic_choice"), "1") << r.out;
    const std::string codes = csvField(csv, 2, "warnings");
    EXPECT_NE((";" + codes + ";").find(";" + c.code + ";"), std::string::npos) << codes;
    EXPECT_EQ(csvField(csv, 1, "warnings"), "");
    const size_t verdict = r.out.find("Verdict: SIC chooses h = ");
    ASSERT_NE(verdict, std::string::npos) << r.out;
    const std::string line = r.out.substr(verdict, r.out.find('\n', verdict) - verdict);
    EXPECT_NE(line.find(", which is not testable: "), std::string::npos) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    EXPECT_NE(line.find("No verdict."), std::string::npos) << line;
    const std::string verdictPart = r.out.substr(verdict, r.out.find("\nWarnings") - verdict);
    for (const char* decisive : {"evidence of chaos", "no chaos at", "not different from 0"}) {
      EXPECT_EQ(verdictPart.find(decisive), std::string::npos) << decisive << "\n" << r.out;
    }
  }
}

TEST(SummaryUntestable, TheFlooredCountIsTheDerivativesAtTheOneLagTolerance) {
  if (!isExecutable(tarno)) GTEST_SKIP() << "tarno is not built yet (" << tarno << ")";
  ScratchDir dir;
  dir.put("s.txt", stepSeries(200));
  ASSERT_EQ(runProcess(dir, TARNO_PREP, {"--lags", "1", "--hmax", "2", "--maxit", "1000", "--exponents",
                                         "--derivatives", "--control", "run.ctl", "s.txt", "run.dat"}).status, 0);
  Launch diag;
  diag.env = {{"TARNO_DIAGNOSTICS", "run.diag"}};
  ASSERT_EQ(runProcess(dir, tarno, {"run.ctl"}, diag).status, 0);
  // Per network the derivatives at or below 1e-20 (floored) and 1e-10 (flat), from the derivatives file.
  std::vector<int> floored(3, 0), flat(3, 0);
  int h = 0;
  for (const std::string& line : dir.lines("run.der")) {
    if (line.find("Hiddens =") != std::string::npos) {
      h = std::stoi(line.substr(line.find("Hiddens =") + 9));
      continue;
    }
    std::istringstream in(line);
    double t, d;
    if (!(in >> t >> d)) continue;
    floored[size_t(h)] += std::fabs(d) <= 1e-20 ? 1 : 0;
    flat[size_t(h)] += std::fabs(d) <= 1e-10 ? 1 : 0;
  }
  const std::vector<std::string> lines = dir.lines("run.diag");
  ASSERT_EQ(lines.size(), 3u);
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE("h = " + std::to_string(k));
    const std::vector<std::string> f = fields(lines[size_t(k)]);
    ASSERT_EQ(f.size(), 13u);
    EXPECT_EQ(f[10], "199");
    EXPECT_EQ(f[11], std::to_string(flat[size_t(k)]));
    EXPECT_EQ(f[12], std::to_string(floored[size_t(k)]));
  }
  EXPECT_GT(flat[1], 2);  // the step fit is flat
}

}  // namespace
}  // namespace tarno::test
