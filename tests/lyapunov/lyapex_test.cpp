// Tests of the whole exponent step: estimate, errors and block on the report
// file and the console, and the capacity guard above twenty lags.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/capacity.h"
#include "lyapunov/lyapex.h"
#include "state/run_state.h"

namespace tarno {
namespace {

constexpr double sentinel = 7777.0;

// The global report file opened for appending on a fresh empty file, and the
// console captured, for one call of LYAPEX.
class LyapexRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/lyapex_report_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = name;
    for (double& x : lambda) x = sentinel;
  }
  void TearDown() override { std::remove(path_.c_str()); }

  void run(int32_t nlag, int32_t ntobs) {
    report.append(path_.c_str(), static_cast<int32_t>(path_.size()));
    ::testing::internal::CaptureStdout();
    LYAPEX(nlag, ntobs, deriv.data(), maxobs, lambda);
    console = ::testing::internal::GetCapturedStdout();
    report.close();
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    file = s.str();
  }

  std::vector<double> deriv = std::vector<double>(maxobs * maxlag, 0.0);
  double lambda[maxlag];
  std::string console, file;

 private:
  std::string path_;
};

// Derivatives e, e^2, e^3, e^4: terms 1, 2, 3, 4, exponent 2.5 and the errors
// of the worked four-term example (0.6246771, 0.5461235, 0.5885106 to seven
// decimals by a separate evaluation of the kernel sums).
TEST_F(LyapexRun, OneLagBlockOnReportAndConsole) {
  for (int32_t t = 0; t < 4; ++t) deriv[t] = std::exp(double(t + 1));
  run(1, 4);
  const std::string expected =
      "     Lyapunov Exponents:\n"
      "        lambda( 1) =                     2.5000000\n"
      "           HAC Std Error (Newey/West)                0.6246771\n"
      "           HAC Std Error (Parzen)                    0.5461235\n"
      "           HAC Std Error (Quad. Spect.)              0.5885106\n";
  EXPECT_EQ(file, expected);
  EXPECT_EQ(console, expected);
  EXPECT_NEAR(lambda[0], 2.5, 1e-15);
  EXPECT_EQ(lambda[1], sentinel);
}

// Every derivative zero: each term takes the floor, the exponent is -20 and the
// terms are all equal, so every error is "NA".
TEST_F(LyapexRun, AllTermsAtFloorShowNA) {
  run(1, 30);
  const std::string expected =
      "     Lyapunov Exponents:\n"
      "        lambda( 1) =                   -20.0000000\n"
      "           HAC Std Error (Newey/West)                NA\n"
      "           HAC Std Error (Parzen)                    NA\n"
      "           HAC Std Error (Quad. Spect.)              NA\n";
  EXPECT_EQ(file, expected);
  EXPECT_EQ(console, expected);
}

// A linear map of two lags: 1 + 4 * 2 records on both, the exponents near the
// log-moduli of the eigenvalues of [[0.5, 0.3], [1, 0]].
TEST_F(LyapexRun, TwoLagsNineRecords) {
  for (int32_t t = 0; t < 2000; ++t) {
    deriv[t] = 0.5;
    deriv[t + maxobs] = 0.3;
  }
  run(2, 2000);
  EXPECT_EQ(console, file);
  size_t records = 0;
  for (char c : file) records += (c == '\n');
  EXPECT_EQ(records, 9u);
  EXPECT_NEAR(lambda[0], -0.160, 5e-4);
  EXPECT_NEAR(lambda[1], -1.044, 5e-4);
  EXPECT_EQ(lambda[2], sentinel);
  EXPECT_EQ(file.find("     Lyapunov Exponents:\n        lambda( 1) =                    -0.16"), 0u);
  EXPECT_NE(file.find("\n        lambda( 2) =                    -1.04"), std::string::npos);
}

// More than twenty lags: the capacity message on the console, nothing in the
// report, lambda untouched, and the call returns.
TEST_F(LyapexRun, CapacityGuard) {
  run(21, 10);
  EXPECT_EQ(console, "  Check the parameter of matrix dimension          20          21\n");
  EXPECT_EQ(file, "");
  for (double x : lambda) EXPECT_EQ(x, sentinel);
}

}  // namespace
}  // namespace tarno
