// The derivatives of one network read back from a derivatives file that tarno
// wrote (records on one line, on two, and followed by an empty line), and the
// program's exponent estimate over the whole of it against the report.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/capacity.h"
#include "derivatives_blocks.h"
#include "study_print.h"
#include "report_table.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"
#include "verdict.h"

namespace tarno::test {
namespace {

const std::string prep = TARNO_PREP;

double deriv[maxobs * maxlag];

// The derivatives of the block of hidden units h of a derivatives file, read
// as plain numbers: every number after that block's header up to the next one.
std::vector<double> blockNumbers(const std::string& text, int32_t h) {
  std::vector<double> v;
  bool in = false;
  for (const std::string& line : splitLines(text)) {
    if (line.find("Derivatives:") != std::string::npos) {
      in = line.find("Hiddens =  " + std::to_string(h) + ")") != std::string::npos;
      continue;
    }
    if (!in) continue;
    std::istringstream s(line);
    for (double x; s >> x;) v.push_back(x);
  }
  return v;
}

TEST(StudyBlocks, DerivativesOfTheSecondNetworkReadBackForOneFiveAndSevenLags) {
  if (!isExecutable(tarnoBinary())) GTEST_SKIP() << "tarno is not built";
  for (const int32_t nlag : {1, 5, 7}) {
    SCOPED_TRACE(nlag);
    ScratchDir dir;
    std::string series;
    double x = 0.3;
    for (int i = 0; i < 120; ++i) {
      series += std::to_string(x) + "\n";
      x = 3.8 * x * (1.0 - x);
    }
    dir.put("s.txt", series);
    ASSERT_EQ(runProcess(dir, prep, {"--lags", std::to_string(nlag), "--control", "r.ctl", "--exponents",
                                     "--derivatives", "--hmin", "1", "--hmax", "2", "--maxit", "20", "s.txt", "r.dat"})
                  .status,
              0);
    ASSERT_EQ(runTarno(dir, {"r.ctl"}).status, 0);
    const int32_t ntobs = 120 - nlag;
    std::string why;
    ASSERT_TRUE(study::readDerivatives(dir.path("r.der"), nlag, ntobs, 2, deriv, why)) << why;
    // Every record is the observation number and its nlag derivatives.
    const std::vector<double> numbers = blockNumbers(dir.get("r.der"), 2);
    ASSERT_EQ(numbers.size(), size_t(ntobs) * size_t(1 + nlag));
    for (int32_t t = 0; t < ntobs; ++t) {
      EXPECT_EQ(numbers[size_t(t) * size_t(1 + nlag)], t + 1);
      for (int32_t m = 0; m < nlag; ++m) {
        ASSERT_EQ(deriv[t + m * maxobs], numbers[size_t(t) * size_t(1 + nlag) + size_t(1 + m)]) << t << " " << m;
      }
    }
    // Over the whole sample the estimate from the file is the report's to the
    // digits the file keeps.
    summary::ReportTable table;
    ASSERT_TRUE(summary::readReport(dir.path("r.out"), table, why)) << why;
    ASSERT_EQ(table.rows.back().h, 2);
    double lmax = 0.0;
    study::blockExponents(nlag, ntobs, deriv, 1, &lmax);
    EXPECT_NEAR(lmax, summary::testRow(table.rows.back()).lmax, 1e-4);
    // No block of a network the run did not fit.
    EXPECT_FALSE(study::readDerivatives(dir.path("r.der"), nlag, ntobs, 3, deriv, why));
    EXPECT_NE(why.find("holds no derivatives of the network with 3 hidden units"), std::string::npos) << why;
  }
}

TEST(StudyBlocks, RefusesAFileThatIsNotADerivativesFileOfTheRun) {
  struct Case {
    std::string text;
    int32_t nlag;
    std::string why;
  };
  const std::string header1 = "\n   Derivatives: (Inputs=  2 , Hiddens =  1)\n";
  const Case cases[] = {
      {"\n   Fitted values: (Inputs=  2 , Hiddens =  1)\n", 1, "is not a derivatives header"},
      {header1 + "      1   0.50000    \n      2   0.40000    \n", 2, "a block for 1 lagged inputs where the run has 2"},
      {header1 + "      1   0.50000    \n", 1, "ends inside the block of 1 hidden units, before observation 2"},
      {header1 + "      1   0.50000    \n      3   0.40000    \n", 1, "observation 3 where 2 comes next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScratchDir dir;
    dir.put("r.der", c.text);
    std::string why;
    EXPECT_FALSE(study::readDerivatives(dir.path("r.der"), c.nlag, 2, 1, deriv, why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(why.find(dir.path("r.der")), 0u) << why;
  }
}

TEST(StudyBlocks, ABlockOfZeroDerivativesIsTheFloorAndSaysSo) {
  // One lag over 40 observations in two blocks: the first all zero (every
  // term at the floor), the second a contraction by 1/2.
  for (int32_t t = 0; t < 40; ++t) deriv[t] = t < 20 ? 0.0 : 0.5;
  double lmax[2], floored[2];
  study::blockExponents(1, 40, deriv, 2, lmax, floored);
  EXPECT_EQ(lmax[0], -20.0);
  EXPECT_EQ(floored[0], 1.0);
  EXPECT_NEAR(lmax[1], std::log(0.5), 1e-15);
  EXPECT_EQ(floored[1], 0.0);
  // The printed block value is marked f.
  study::BlockRow row;
  row.series = "s";
  row.run = "s-l1-s1";
  row.h = 1;
  row.blocks = {lmax[0], lmax[1]};
  row.floored = {floored[0], floored[1]};
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  study::printBlocks(out, 2, {row});
  std::fclose(out);
  const std::string printed(text, size);
  std::free(text);
  EXPECT_NE(printed.find("   -20.000000f     -0.693147\n"), std::string::npos) << printed;
}

}  // namespace
}  // namespace tarno::test
