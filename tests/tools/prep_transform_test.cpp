// The transforms of tarno-prep on series made by hand: the data files they
// give, their fixed order, how --last counts, the title echo, the refusals,
// and extreme series under every transform: a message, never a signal.
#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarno::test {
namespace {

const std::string prep = TARNO_PREP;

struct TransformCase {
  const char* name;
  std::string series;             // content of s.txt
  std::vector<std::string> args;  // options before "s.txt d.dat"
  std::string data;               // the data file expected
};

// The squares of 0, 2, 6, 10, 14, 19, 24, 31, 40: their square roots differ by
// 2, 4, 4, 4, 5, 5, 7, 9, whose mean is 5 and standard deviation (divisor n) 2,
// so the standardised differences are -1.5, -0.5, -0.5, -0.5, 0, 0, 1, 2 at
// the positions 2..9 of the series. Every expected file is worked out by hand.
const std::string squares = "0\n4\n36\n100\n196\n361\n576\n961\n1600\n";

const TransformCase transformCases[] = {
    {"square roots", "0\n4\n36\n100\n", {"--lags", "1", "--sqrt"}, "2 2 0\n3 6 2\n4 10 6\n"},
    {"differences keep the positions of the series", "1\n2\n4\n7\n11\n", {"--lags", "2", "--diff"},
     "4 3 2 1\n5 4 3 2\n"},
    {"square roots, differences, standardised", squares, {"--lags", "2", "--sqrt", "--diff", "--standardise"},
     "4 -0.5 -0.5 -1.5\n5 -0.5 -0.5 -0.5\n6 0 -0.5 -0.5\n7 0 0 -0.5\n8 1 0 0\n9 2 1 0\n"},
    {"the same in another order of the options", squares, {"--standardise", "--diff", "-l", "2", "--sqrt"},
     "4 -0.5 -0.5 -1.5\n5 -0.5 -0.5 -0.5\n6 0 -0.5 -0.5\n7 0 0 -0.5\n8 1 0 0\n9 2 1 0\n"},
    {"standardised alone: mean 5, deviation 2", "2\n4\n4\n4\n5\n5\n7\n9\n", {"--lags", "3", "--standardise"},
     "4 -0.5 -0.5 -0.5 -1.5\n5 0 -0.5 -0.5 -0.5\n6 0 0 -0.5 -0.5\n7 1 0 0 -0.5\n8 2 1 0 0\n"},
    // --last 4 counts differences: the last 5 values read (0, 3, 8, 11, 16)
    // give 3, 5, 3, 5 (mean 4, deviation 1); the 100 before them takes no part.
    {"last counts the values after the differences", "100\n0\n3\n8\n11\n16\n",
     {"--lags", "1", "--last", "4", "--diff", "--standardise"}, "4 1 -1\n5 -1 1\n6 1 -1\n"},
    {"values before those kept are not transformed", "-4\n1\n4\n9\n", {"--lags", "1", "--sqrt", "--last", "3"},
     "3 2 1\n4 3 2\n"},
    // The scaling is that of all 8 values, also of the first 2 that no line
    // shows: the same for every lag count of the common sample.
    {"standardised over every value kept, with a common sample", "2\n4\n4\n4\n5\n5\n7\n9\n",
     {"--lags", "1", "--common-sample", "3", "--standardise"}, "4 -0.5 -0.5\n5 0 -0.5\n6 0 0\n7 1 0\n8 2 1\n"},
    {"common sample counted after the differences", "1\n2\n4\n7\n11\n16\n",
     {"--lags", "1", "--diff", "--common-sample", "2"}, "4 3 2\n5 4 3\n6 5 4\n"},
};

TEST(PrepTransform, TableOfHandMadeSeries) {
  for (const TransformCase& c : transformCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.put("s.txt", c.series);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"s.txt", "d.dat"});
    const ProcessRun r = runProcess(dir, prep, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.get("d.dat"), c.data);
  }
}

// The shortest text that reads back to v, as the data file holds numbers.
std::string shortest(double v) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

TEST(PrepTransform, LogReturns) {
  // --log --diff: ln x(t) - ln x(t-1), the logarithms taken first.
  ScratchDir dir;
  dir.put("s.txt", "100\n110\n99\n108.9\n");  // returns of +10 %, -10 %, +10 %
  const ProcessRun r = runProcess(dir, prep, {"--lags", "1", "--diff", "--log", "s.txt", "d.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
  const double ret2 = std::log(110.0) - std::log(100.0);
  const double ret3 = std::log(99.0) - std::log(110.0);
  const double ret4 = std::log(108.9) - std::log(99.0);
  EXPECT_EQ(dir.get("d.dat"), "3 " + shortest(ret3) + " " + shortest(ret2) + "\n4 " + shortest(ret4) + " " +
                                  shortest(ret3) + "\n");
}

TEST(PrepTransform, TitleEchoesTheTransforms) {
  const std::string longName(60, 'n');
  struct Case {
    const char* name;
    std::string series;             // name of the series file
    std::vector<std::string> args;  // options before the file names
    std::string title;              // line 2 of the control file
  };
  const Case cases[] = {
      {"no transform, no echo", "s.txt", {}, "Series s.txt, 1 lags"},
      {"default title", "s.txt", {"--standardise", "--diff", "--sqrt"}, "Series s.txt, 1 lags [sqrt diff std]"},
      {"own title", "s.txt", {"--title", "Squares", "--log"}, "Squares [log]"},
      {"own title of 54 characters and the longest echo", "s.txt",
       {"--title", std::string(54, 't'), "--sqrt", "--diff", "--standardise"},
       std::string(54, 't') + " [sqrt diff std]"},
      // "Series " + 60 characters + ", 1 lags" is cut to the 54 that leave room for the echo.
      {"long default title cut before the echo", longName, {"--sqrt", "--diff", "--standardise"},
       ("Series " + longName).substr(0, 54) + " [sqrt diff std]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.put(c.series, "1\n4\n9\n25\n");
    std::vector<std::string> args = {"--lags", "1", "--control", "c.ctl"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {c.series, "d.dat"});
    const ProcessRun r = runProcess(dir, prep, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(splitLines(dir.get("c.ctl"))[1], c.title);
  }
}

// n values 0.1, 0.12, 0.14, ..., one a line.
std::string rampText(int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += std::to_string(0.1 + 0.02 * i) + "\n";
  return t;
}

TEST(PrepTransform, Refusals) {
  struct Case {
    const char* name;
    std::string series;             // content of s.txt
    std::vector<std::string> args;  // options before "s.txt d.dat"
    std::string message;
  };
  const Case cases[] = {
      {"logarithm of zero", "1\n0\n2\n", {"--log"}, "s.txt, line 2: --log of 0: only a positive value has a logarithm"},
      {"logarithm of a negative value, lines counted with comments", "# prices\n1\n\n-2\n", {"--log"},
       "s.txt, line 4: --log of -2: only a positive value has a logarithm"},
      {"square root of a negative value", "4\n-0.25\n9\n", {"--sqrt"},
       "s.txt, line 2: --sqrt of -0.25: a negative value has no square root"},
      {"logarithm and square root", "1\n2\n", {"--log", "--sqrt"}, "--log and --sqrt exclude each other"},
      {"differences of one value", "# one\n5\n", {"--diff"},
       "--diff of s.txt: differences need at least 2 values, the file gives 1 (line 2)"},
      {"differences of no value", "# none\n", {"--diff"},
       "--diff of s.txt: differences need at least 2 values, the file gives none"},
      {"difference beyond the largest double", "1\n1e308\n-1e308\n", {"--diff"},
       "s.txt, lines 2 and 3: --diff: the difference -1e+308 - (1e+308) is out of range"},
      // tarno reads magnitudes up to 1e18: beyond it, as read or transformed, a value is refused.
      {"a value beyond tarno's limit", "1\n-1.5e18\n2\n", {},
       "s.txt, line 2: the value -1.5e+18 is beyond 1e18 in magnitude, the largest that tarno reads"},
      {"a difference beyond tarno's limit", "1\n1e18\n-5e17\n", {"--diff"},
       "s.txt, line 3: the value -1.5e+18 (after the transforms) is beyond 1e18 in magnitude"},
      {"a huge difference before the noise reduction", "0.5\n0.25\n-1e308\n" + rampText(40), {"--diff", "--denoise"},
       "s.txt, line 3: the value -1e+308 (after the transforms) is beyond 1e18 in magnitude"},
      {"differences too few for the lags", "1\n2\n", {"--diff"},
       "too few values: s.txt gives 1 value(s) after --diff; with 1 lag(s) the first 1 only feed lags"},
      {"standardise a constant series", "3\n3\n3\n", {"--standardise"},
       "--standardise of s.txt: the 3 values kept (lines 1..3) are all 3: a constant series has no spread"},
      {"standardise the differences of a straight line", "9\n1\n3\n5\n7\n", {"--diff", "--standardise", "--last", "3"},
       "--standardise of s.txt: the 3 differences kept (lines 3..5) are all 2"},
      // ln 2, ln 4 - ln 2, ln 8 - ln 4, ...: equal but for the rounding of the logarithms.
      {"standardise log returns of an exactly geometric series", "1\n2\n4\n8\n16\n32\n",
       {"--log", "--diff", "--standardise"},
       "the 5 differences kept (lines 2..6) differ only by rounding (their standard deviation is below 1e-10"},
      {"own title too long for the echo", "1\n4\n16\n",
       {"--control", "c.ctl", "--title", std::string(55, 't'), "--sqrt", "--diff", "--standardise"},
       "--title has 55 characters; the report header shows 70, 16 of them the transforms \" [sqrt diff std]\": use "
       "at most 54"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.put("s.txt", c.series);
    std::vector<std::string> args = {"--lags", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"s.txt", "d.dat"});
    const ProcessRun r = runProcess(dir, prep, args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(dir.has("d.dat"));
    EXPECT_FALSE(dir.has("c.ctl"));
  }
}

TEST(PrepTransform, ExtremeSeriesUnderEveryTransformEndInAMessageOrInValuesThatTarnoReads) {
  // A chaotic series with one value beyond tarno's limit, at the limit, the
  // extremes of the double range, subnormals, and a constant one.
  std::string logistic, sevens;
  double v = 0.3;
  for (int i = 0; i < 60; ++i) {
    logistic += std::to_string(v = 3.9 * v * (1.0 - v)) + "\n";
    sevens += "7\n";
  }
  const std::string series[] = {
      logistic + "-1e308\n" + logistic,
      logistic + "1e18\n-1e18\n" + logistic,
      std::string("1.7976931348623157e308\n-1.7976931348623157e308\n") + logistic,
      logistic + "4.9406564584124654e-324\n-4.9406564584124654e-324\n",
      sevens,
  };
  const std::vector<std::string> options[] = {
      {"--diff", "--denoise"}, {"--denoise"}, {"--standardise"}, {"--diff", "--standardise"}, {"--surrogate", "3"},
      {"--log"}, {"--sqrt", "--diff", "--denoise", "--standardise"}, {"--diff", "--surrogate", "5", "--standardise"},
  };
  for (size_t i = 0; i < std::size(series); ++i) {
    for (const std::vector<std::string>& o : options) {
      std::string shown = "series " + std::to_string(i);
      for (const std::string& a : o) shown += " " + a;
      SCOPED_TRACE(shown);
      ScratchDir dir;
      dir.put("s.txt", series[i]);
      std::vector<std::string> args = {"--lags", "2"};
      args.insert(args.end(), o.begin(), o.end());
      args.insert(args.end(), {"s.txt", "d.dat"});
      const ProcessRun r = runProcess(dir, prep, args);
      ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
      if (r.status == 1) {
        EXPECT_EQ(r.err.rfind("tarno-prep: ", 0), 0u) << r.err;
        EXPECT_FALSE(dir.has("d.dat"));
        continue;
      }
      for (const std::string& line : dir.lines("d.dat")) {
        std::istringstream in(line);
        double index, x;
        in >> index;
        while (in >> x) EXPECT_LE(std::fabs(x), 1e18) << line;
      }
    }
  }
}

}  // namespace
}  // namespace tarno::test
