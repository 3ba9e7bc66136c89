// Scaling of the lagged inputs: the three methods on a small column, methods
// that leave the inputs, untouched constant column and targets, and columns
// without variance.
#include "estimate/scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "state/run_state.h"
#include "support/console.h"
#include "support/files.h"
#include "support/scratch.h"

namespace tarno {
namespace {

using test::ConsoleCapture;
using test::WorkDir;

// Lagged input m (1-based) of observation t (0-based).
double& lagAt(int m, int t) { return ser.z[m * maxobs + t]; }

// The series: targets 10, 20, ..., constant column 1.0, and the lag columns given.
void setSeries(const std::vector<std::vector<double>>& columns, int32_t iscale) {
  const int32_t n = int32_t(columns[0].size());
  rset.iscale = iscale;
  rset.nlag = int32_t(columns.size());
  ser.ntobs = n;
  for (int t = 0; t < n; ++t) {
    ser.y[t] = 10.0 * (t + 1);
    ser.z[t] = 1.0;
    for (size_t m = 0; m < columns.size(); ++m) lagAt(int(m + 1), t) = columns[m][size_t(t)];
  }
}

void expectTargetsAndConstantAsSet(int32_t n) {
  for (int t = 0; t < n; ++t) {
    EXPECT_EQ(ser.y[t], 10.0 * (t + 1));
    EXPECT_EQ(ser.z[t], 1.0);
  }
}

TEST(Scaling, ThreeMethodsOnOneTwoThree) {
  // Mean 2, standard deviation sqrt(2/3): s = -1.224745, 0, 1.224745.
  const struct {
    int32_t iscale;
    double expected[3];
  } cases[] = {
      {1, {-1.224745, 0.0, 1.224745}},
      {2, {0.227103, 0.5, 0.772897}},
      {3, {-3.449490, -1.0, 1.449490}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iscale);
    WorkDir dir;
    ConsoleCapture console;
    setSeries({{1, 2, 3}}, c.iscale);
    SCALEX();
    for (int t = 0; t < 3; ++t) EXPECT_NEAR(lagAt(1, t), c.expected[t], 5e-7) << "t " << t;
    EXPECT_EQ(lagAt(1, 1), c.expected[1]);  // the mean itself maps exactly
    expectTargetsAndConstantAsSet(3);
    EXPECT_EQ(console.text(), "");
  }
}

TEST(Scaling, ColumnsAreScaledEachByItsOwnStatistics) {
  // Column 2 is column 1 times 10 plus 5: the same standardised values.
  WorkDir dir;
  ConsoleCapture console;
  setSeries({{1, 2, 3, 6}, {15, 25, 35, 65}}, 1);
  SCALEX();
  // Mean 3, variance (4 + 1 + 0 + 9) / 4 = 3.5.
  const double sd = std::sqrt(3.5);
  for (int t = 0; t < 4; ++t) {
    const double x = std::vector<double>{1, 2, 3, 6}[size_t(t)];
    EXPECT_NEAR(lagAt(1, t), (x - 3) / sd, 1e-15);
    EXPECT_NEAR(lagAt(2, t), (x - 3) / sd, 1e-14);
  }
}

TEST(Scaling, OtherMethodsLeaveTheInputsAsRead) {
  for (int32_t iscale : {0, 4, -1}) {
    SCOPED_TRACE(iscale);
    WorkDir dir;
    ConsoleCapture console;
    setSeries({{1, 2, 3}, {7, 7, 7}}, iscale);
    SCALEX();
    EXPECT_EQ(lagAt(1, 0), 1.0);
    EXPECT_EQ(lagAt(1, 1), 2.0);
    EXPECT_EQ(lagAt(1, 2), 3.0);
    EXPECT_EQ(lagAt(2, 0), 7.0);
    expectTargetsAndConstantAsSet(3);
    EXPECT_EQ(console.text(), "");  // a constant column is only reported when it would be scaled
  }
}

TEST(Scaling, ColumnWithoutVarianceIsLeftUnscaled) {
  const struct {
    const char* name;
    std::vector<double> column;
  } cases[] = {
      {"all equal", {4, 4, 4}},
      // All equal, but the sums leave the variance a rounding residue of
      // about -1.7E-18 and +1.4E-17.
      {"all equal, residue below zero", {0.1, 0.1, 0.1}},
      {"all equal, residue above zero", {0.3, 0.3, 0.3}},
      // Distinct values whose mean of squares minus squared mean comes out 0.
      {"variance lost to rounding", {1e15, 1e15 + 1, 1e15 + 1}},
  };
  for (int32_t iscale : {1, 2, 3}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", method " << iscale);
      WorkDir dir;
      ConsoleCapture console;
      setSeries({{1, 2, 3}, c.column, {3, 2, 1}}, iscale);
      SCALEX();
      for (int t = 0; t < 3; ++t) EXPECT_EQ(lagAt(2, t), c.column[size_t(t)]);
      // The columns beside it are scaled as usual: 3 of 1, 2, 3 and of 3, 2, 1.
      const double top[] = {1.224745, 0.772897, 1.449490};
      EXPECT_NEAR(lagAt(1, 2), top[iscale - 1], 5e-7);
      EXPECT_NEAR(lagAt(3, 0), top[iscale - 1], 5e-7);
      expectTargetsAndConstantAsSet(3);
      EXPECT_EQ(console.text(), "  Lagged input 2 has no variance: left unscaled.\n");
    }
  }
}

}  // namespace
}  // namespace tarno
