// The lag order of the data file that tarno-prep writes, checked against
// cases derived by hand: "index target lag1 .. lagN", the first lag first.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarno::test {
namespace {

const std::string prep = TARNO_PREP;

TEST(PrepLags, SeriesOneToSixWithTwoLags) {
  // Observation t (t = 3..6) is "t x(t) x(t-1) x(t-2)" with x(i) = i.
  ScratchDir dir;
  dir.put("s.txt", "1\n2\n3\n4\n5\n6\n");
  const ProcessRun r = runProcess(dir, prep, {"--lags", "2", "s.txt", "d.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.get("d.dat"), "3 3 2 1\n4 4 3 2\n5 5 4 3\n6 6 5 4\n");
}

TEST(PrepLags, IndexIsThePositionOfTheTargetInTheSeries) {
  // Values differ from positions, so index, target and lags cannot be confused;
  // --last 4 keeps 20, 30, 40, 50 (positions 2..5): three lags leave one
  // observation, the target 50 at position 5.
  ScratchDir dir;
  dir.put("s.txt", "10\n20\n30\n40\n50\n");
  const ProcessRun r = runProcess(dir, prep, {"--lags", "3", "--last", "4", "s.txt", "d.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.get("d.dat"), "5 50 40 30 20\n");
}

TEST(PrepLags, TwentyLagsOfADecreasingSeries) {
  // x(i) = 100 - i for i = 1..22: observations t = 21, 22, lags x(t-1) .. x(t-20).
  std::string series, want;
  for (int i = 1; i <= 22; ++i) series += std::to_string(100 - i) + "\n";
  for (int t = 21; t <= 22; ++t) {
    want += std::to_string(t);
    for (int m = 0; m <= 20; ++m) {
      want += ' ';
      want += std::to_string(100 - (t - m));  // m = 0: the target
    }
    want += '\n';
  }
  ScratchDir dir;
  dir.put("s.txt", series);
  const ProcessRun r = runProcess(dir, prep, {"--lags", "20", "s.txt", "d.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.get("d.dat"), want);
}

}  // namespace
}  // namespace tarno::test
