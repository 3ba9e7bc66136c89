// The shipped examples are what their documented commands make: each series
// is the generator's output, each data and control file is what the example's
// prepare script makes from the series, and a run of each shows exponents
// close to the true ones of the map that made the series.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarno::test {
namespace {

const std::string examples = EXAMPLES_DIR;


const char* const exampleNames[] = {"henon", "logistic", "ar2"};

TEST(Examples, SeriesAreTheGeneratorsOutput) {
  for (const char* name : exampleNames) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    const ProcessRun r = runProcess(dir, EXAMPLE_SERIES, {name});
    ASSERT_EQ(r.status, exitOk) << r.err;
    EXPECT_EQ(r.out, fileBytes(examples + "/" + name + "/" + name + ".series"));
  }
}

TEST(Examples, DataAndControlFilesAreWhatPrepareMakes) {
  for (const std::string name : exampleNames) {
    SCOPED_TRACE(name);
    const std::string src = examples + "/" + name + "/";
    ScratchDir dir;
    dir.put("prepare", fileBytes(src + "prepare"));
    dir.put(name + ".series", fileBytes(src + name + ".series"));
    const ProcessRun r = runProcess(dir, "/bin/sh", {"prepare"}, test::withEnv({{"TARNO_PREP", TARNO_PREP}}));
    ASSERT_EQ(r.status, exitOk) << r.err;
    EXPECT_EQ(dir.get(name + ".dat"), fileBytes(src + name + ".dat"));
    EXPECT_EQ(dir.get(name + ".ctl"), fileBytes(src + name + ".ctl"));
  }
}

TEST(Examples, ControlFilesAskForExponentsOverASmallRange) {
  for (const std::string name : exampleNames) {
    SCOPED_TRACE(name);
    const std::vector<std::string> ctl = splitLines(fileBytes(examples + "/" + name + "/" + name + ".ctl"));
    ASSERT_EQ(ctl.size(), 32u);
    EXPECT_EQ(ctl[3], name + ".dat");  // the data file beside it, by its bare name
    EXPECT_EQ(ctl[13], "1");           // exponents on
    const std::vector<std::string> data = splitLines(fileBytes(examples + "/" + name + "/" + name + ".dat"));
    EXPECT_EQ(ctl[7], std::to_string(data.size()));  // every observation of the data file
    int hmin = 0, hmax = 0;
    std::istringstream(ctl[11]) >> hmin >> hmax;
    EXPECT_EQ(hmin, 1);
    EXPECT_LE(hmax, 5);
  }
}


// The exponents of the last network of a report: the F17.7 fields of its
// "lambda( i) =" records (columns 34 to 50), and the MSE of its summary line
// and of the baseline.
struct LastNetwork {
  double baseMse = NAN, mse = NAN;
  std::vector<double> lambda;
};

LastNetwork lastNetwork(const std::string& report) {
  LastNetwork n;
  for (const std::string& line : splitLines(report)) {
    if (line.rfind("     Y Mean, MSE, and SIC:", 0) == 0) n.baseMse = std::strtod(line.substr(45, 14).c_str(), nullptr);
    if (line.rfind("  Hiddens", 0) == 0) {
      n.mse = std::strtod(line.substr(26, 14).c_str(), nullptr);
      n.lambda.clear();
    }
    if (line.rfind("        lambda(", 0) == 0) n.lambda.push_back(std::strtod(line.substr(33, 17).c_str(), nullptr));
  }
  return n;
}

TEST(Examples, RunsShowTheTrueExponents) {
  const std::string tarno = test::tarnoBinary();
  if (!isExecutable(tarno)) GTEST_SKIP() << "tarno is not built yet (" << tarno << ")";
  // The exponents of the maps themselves: Henon 0.419 and -1.623 (their sum is
  // ln 0.3), logistic ln 2, the autoregression ln(0.2)/2 twice (its companion
  // eigenvalues have modulus sqrt(0.2)). A fitted network estimates them from
  // one sample, so they are compared within a band around the true value.
  struct Case {
    const char* name;
    std::vector<double> truth;
    double band;
  };
  const Case cases[] = {
      {"henon", {0.419, -1.623}, 0.06},
      {"logistic", {std::log(2.0)}, 0.05},
      {"ar2", {std::log(0.2) / 2, std::log(0.2) / 2}, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = examples + "/" + c.name + "/" + c.name;
    ScratchDir dir;
    dir.put(std::string(c.name) + ".ctl", fileBytes(src + ".ctl"));
    dir.put(std::string(c.name) + ".dat", fileBytes(src + ".dat"));
    const ProcessRun r = runProcess(dir, tarno, {std::string(c.name) + ".ctl"});
    ASSERT_EQ(r.status, exitOk) << r.out;
    const LastNetwork n = lastNetwork(dir.get(std::string(c.name) + ".out"));
    EXPECT_LT(n.mse, n.baseMse);
    ASSERT_EQ(n.lambda.size(), c.truth.size());
    for (size_t i = 0; i < c.truth.size(); ++i) EXPECT_NEAR(n.lambda[i], c.truth[i], c.band) << "lambda " << i + 1;
  }
}

}  // namespace
}  // namespace tarno::test
