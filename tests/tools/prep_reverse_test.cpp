// tarno-prep --reverse: the series so prepared read backwards, after the
// transforms and --last, before the lags; and the note on unscaled exponents.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarno::test {
namespace {

const std::string prep = TARNO_PREP;

TEST(PrepReverse, TheSeriesKeptAndDifferencedIsReadBackwardsAndTheTitleSaysSo) {
  // --last 5 --diff keeps the 5 differences of 1, 3, 6, 10, 15, 21 (lines 2..7):
  // 2, 3, 4, 5, 6; reversed 6, 5, 4, 3, 2, indexed 1..5 in that order; with
  // --common-sample 2 and one lag the targets are values 3..5 of it.
  ScratchDir dir;
  dir.put("s.txt", "100\n1\n3\n6\n10\n15\n21\n");
  const ProcessRun r = runProcess(dir, prep, {"--lags", "1", "--common-sample", "2", "--last", "5", "--diff",
                                              "--reverse", "--control", "r.ctl", "s.txt", "d.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.get("d.dat"), "3 4 5\n4 3 4\n5 2 3\n");
  const std::vector<std::string> ctl = splitLines(dir.get("r.ctl"));
  ASSERT_GE(ctl.size(), 2u);
  EXPECT_EQ(ctl[1], "Series s.txt, 1 lags [diff rev]");
  // Without --reverse the same options give the series forward.
  const ProcessRun f = runProcess(dir, prep, {"--lags", "1", "--common-sample", "2", "--last", "5", "--diff",
                                              "s.txt", "f.dat"});
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(dir.get("f.dat"), "5 4 3\n6 5 4\n7 6 5\n");
}

TEST(PrepReverse, ExponentsWithoutStandardiseAreNotedAsAssumingUnitScale) {
  ScratchDir dir;
  dir.put("s.txt", "1\n2\n4\n3\n5\n7\n6\n8\n");
  const std::string note = "--exponents without --standardise: the fits assume inputs near unit scale";
  const struct {
    std::vector<std::string> extra;
    bool noted;
  } cases[] = {{{"--exponents"}, true}, {{"--exponents", "--standardise"}, false}, {{"--standardise"}, false}, {{}, false}};
  int k = 0;
  for (const auto& c : cases) {
    const std::string n = std::to_string(k++);
    std::vector<std::string> args = {"--lags", "1", "--control", "r" + n + ".ctl"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back("s.txt");
    args.push_back("d" + n + ".dat");
    const ProcessRun r = runProcess(dir, prep, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ((r.out + r.err).find(note) != std::string::npos, c.noted) << n << ": " << r.out << r.err;
  }
}

}  // namespace
}  // namespace tarno::test
