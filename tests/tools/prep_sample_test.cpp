// The common sample of tarno-prep: data files with different lag counts that
// start at the same observation, alone and with --last, and its refusals.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarno::test {
namespace {

const std::string prep = TARNO_PREP;
const std::string tarno = test::tarnoBinary();

// The index and the target of every line of a data file ("index target lags..").
std::vector<std::string> indexAndTarget(const std::string& data) {
  std::vector<std::string> kept;
  for (const std::string& line : splitLines(data)) {
    const size_t second = line.find(' ', line.find(' ') + 1);
    kept.push_back(line.substr(0, second));
  }
  return kept;
}

TEST(PrepSample, LagCountsOfOneCommonSampleShareTheirObservations) {
  // x(i) = 10 i for i = 1..7. With --common-sample 3 every run starts at the
  // target x(4) = 40, as a run with 3 lags does: 4 observations each.
  ScratchDir dir;
  dir.put("s.txt", "10\n20\n30\n40\n50\n60\n70\n");
  const std::string want[] = {
      "4 40 30\n5 50 40\n6 60 50\n7 70 60\n",
      "4 40 30 20\n5 50 40 30\n6 60 50 40\n7 70 60 50\n",
      "4 40 30 20 10\n5 50 40 30 20\n6 60 50 40 30\n7 70 60 50 40\n",
  };
  for (const std::string lags : {"1", "2", "3"}) {
    SCOPED_TRACE(lags);
    const std::string data = "d" + lags + ".dat";
    const ProcessRun r = runProcess(dir, prep, {"--lags", lags, "--common-sample", "3", "s.txt", data});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.get(data), want[std::stoi(lags) - 1]);
    EXPECT_NE(r.out.find("4 observations with " + lags + " lag(s), targets 4..7 of s.txt, as with 3 lags"),
              std::string::npos)
        << r.out;
  }
}

TEST(PrepSample, WithLastTheFirstCommonValuesOnlyFeedLags) {
  // 12 values, --last 8 keeps x(5) .. x(12); the first 4 of them feed lags
  // for every lag count, so targets 9..12 (4 observations) for 1, 2 and 4 lags,
  // and the control file counts them.
  ScratchDir dir;
  std::string series;
  for (int i = 1; i <= 12; ++i) series += std::to_string(i * i) + "\n";
  dir.put("s.txt", series);
  std::vector<std::string> firstColumns;
  for (const char* lags : {"1", "2", "4"}) {
    SCOPED_TRACE(lags);
    const std::string stem = std::string("r") + lags;
    const ProcessRun r = runProcess(dir, prep, {"--lags", lags, "--last", "8", "--common-sample", "4", "--control",
                                          stem + ".ctl", "s.txt", stem + ".dat"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> got = indexAndTarget(dir.get(stem + ".dat"));
    EXPECT_EQ(got, (std::vector<std::string>{"9 81", "10 100", "11 121", "12 144"}));
    EXPECT_EQ(splitLines(dir.get(stem + ".ctl"))[7], "4");  // the number of observations
  }
  // The lags of the first observation with 4 lags reach back to x(5), the first value kept.
  EXPECT_EQ(splitLines(dir.get("r4.dat"))[0], "9 81 64 49 36 25");
}

TEST(PrepSample, Refusals) {
  struct Case {
    const char* name;
    int values;                     // the series is 1..values
    std::vector<std::string> args;  // options before "s.txt d.dat"
    std::string message;
  };
  const Case cases[] = {
      {"below the lags", 10, {"--lags", "3", "--common-sample", "2"},
       "--common-sample 2 is below --lags 3: the data file cannot start before its first 3 lags exist"},
      {"above twenty", 30, {"--lags", "1", "--common-sample", "21"},
       "option --common-sample: 21 is out of range 1..20"},
      {"not a number", 10, {"--lags", "1", "--common-sample", "two"},
       "option --common-sample: \"two\" is not an integer"},
      {"no observation left", 6, {"--lags", "2", "--last", "5", "--common-sample", "5"},
       "too few values: s.txt gives 5 value(s); with --common-sample 5 the first 5 only feed lags, so at least 6 are "
       "needed"},
      {"too many observations", 7006, {"--lags", "1", "--common-sample", "5"},
       "s.txt gives 7001 observations with --common-sample 5; tarno takes at most 7000. Keep the last 7005 values "
       "with --last 7005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::string series;
    for (int i = 1; i <= c.values; ++i) series += std::to_string(i) + "\n";
    dir.put("s.txt", series);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"s.txt", "d.dat"});
    const ProcessRun r = runProcess(dir, prep, args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(dir.has("d.dat"));
  }
}

// The baseline record of a report, which depends on the targets alone.
std::string baselineRecord(const std::string& report) {
  for (const std::string& line : splitLines(report)) {
    if (line.find("Y Mean, MSE, and SIC:") != std::string::npos) return line;
  }
  return "";
}

TEST(PrepSample, TarnoReadsTheSameTargetsWhateverTheLags) {
  if (!isExecutable(tarno)) GTEST_SKIP() << "tarno is not built yet (" << tarno << ")";
  // A series whose early values differ wildly from the later ones: a run that
  // started two observations earlier would show another baseline.
  ScratchDir dir;
  dir.put("s.txt", "1000\n-500\n1\n4\n2\n8\n5\n7\n3\n6\n");
  std::string baselines[2];
  for (int k = 0; k < 2; ++k) {
    const std::string lags = k == 0 ? "1" : "3";
    const ProcessRun p = runProcess(dir, prep, {"--lags", lags, "--common-sample", "3", "--control",
                                                "r" + lags + ".ctl", "--hmin", "1", "--hmax", "0", "s.txt",
                                                "r" + lags + ".dat"});
    ASSERT_EQ(p.status, 0) << p.err;
    const ProcessRun t = runProcess(dir, tarno, {"r" + lags + ".ctl"});
    ASSERT_EQ(t.status, 0) << t.out;
    baselines[k] = baselineRecord(dir.get("r" + lags + ".out"));
  }
  // Targets 4, 2, 8, 5, 7, 3, 6: mean 5, MSE 4, SIC ln 4 + ln 7 / 7 = 1.664281,
  // in the layout (A26,1X,3(2X,G14.6)); G14.6 of these is F10.5 and 4 blanks.
  EXPECT_EQ(baselines[0], "     Y Mean, MSE, and SIC:      5.00000         4.00000         1.66428    ");
  EXPECT_EQ(baselines[1], baselines[0]);
}

}  // namespace
}  // namespace tarno::test
