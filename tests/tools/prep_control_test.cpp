// The control file that tarno-prep writes: its 32 lines, the names and counts
// it refuses, and the whole file read back by the built tarno.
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

TEST(PrepControl, ThirtyTwoLinesWithTheCountsOfTheDataWritten) {
  ScratchDir dir;
  dir.put("s.txt", "1\n2\n3\n4\n5\n6\n");
  const ProcessRun r = runProcess(dir, prep,
                            {"--lags", "2", "--control", "run.ctl", "--title", "Six values", "--hmin", "2",
                             "--hmax", "3", "--exponents", "--seed", "7", "--tries", "9", "--maxit", "40",
                             "--tol", "1e-6", "--fitted", "--derivatives=slopes.txt", "s.txt", "run.dat"});
  ASSERT_EQ(r.status, exitOk) << r.err;
  // Six values and two lags: four observations; file names from the data file's.
  const std::string want =
      "Title of the run\n"
      "Six values\n"
      "Data file name\n"
      "run.dat\n"
      "Report file name\n"
      "run.out\n"
      "Number of observations (lines of the data file to use)\n"
      "4\n"
      "Number of lagged inputs per observation\n"
      "2\n"
      "Smallest and largest number of hidden units\n"
      "2 3\n"
      "Lyapunov exponents: 1 = estimate them, 0 = do not\n"
      "1\n"
      "Input scaling: 0 none, 1 standardise, 2 logistic, 3 2s-1 (none with exponents)\n"
      "0\n"
      "Random seed (0 = from the clock) and number of tries (50 are always made)\n"
      "7 9\n"
      "Iteration limit and tolerance of the least-squares fit\n"
      "40 1e-6\n"
      "Parameter file: 1 = write it, 0 = do not\n"
      "0\n"
      "Parameter file name\n"
      "run.par\n"
      "Fitted-values file: 1 = write it, 0 = do not\n"
      "1\n"
      "Fitted-values file name\n"
      "run.fit\n"
      "Derivatives file: 1 = write it, 0 = do not\n"
      "1\n"
      "Derivatives file name\n"
      "slopes.txt\n";
  EXPECT_EQ(dir.get("run.ctl"), want);
  EXPECT_EQ(dir.get("run.dat"), "3 3 2 1\n4 4 3 2\n5 5 4 3\n6 6 5 4\n");
  // The tries line is only shown by tarno: said so, as a note.
  EXPECT_NE(r.err.find("always makes 50 random tries"), std::string::npos) << r.err;
}

TEST(PrepControl, DefaultsWhenOnlyTheFileIsAskedFor) {
  ScratchDir dir;
  dir.put("s.txt", "1\n2\n3\n");
  const ProcessRun r = runProcess(dir, prep, {"--lags", "1", "--control", "c.ctl", "s.txt", "x"});
  ASSERT_EQ(r.status, exitOk) << r.err;
  const std::vector<std::string> lines = splitLines(dir.get("c.ctl"));
  ASSERT_EQ(lines.size(), 32u);
  // Value lines 2, 4, ..., 32 (index 1, 3, ...): a data file without extension
  // gets the extensions appended.
  const std::vector<std::string> values = {"Series s.txt, 1 lags", "x", "x.out", "2", "1", "1 5", "0", "0",
                                           "12345 50", "10000 1.0E-8", "0", "x.par", "0", "x.fit", "0", "x.der"};
  for (size_t k = 0; k < values.size(); ++k) EXPECT_EQ(lines[2 * k + 1], values[k]) << "line " << 2 * k + 2;
}

TEST(PrepControl, RefusedNamesAndCounts) {
  const std::string name40(36, 'n');            // + ".dat" = 40 characters
  const std::string name41(37, 'n');            // + ".dat" = 41 characters
  struct Case {
    const char* name;
    std::vector<std::string> args;  // options before "s.txt DATA"
    std::string data;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"data name of 40 characters", {"--control", "c.ctl"}, name40 + ".dat", 0, ""},
      {"data name of 41 characters", {"--control", "c.ctl"}, name41 + ".dat", 1,
       "has 41 characters; tarno takes file names of at most 40"},
      {"report name of 41 characters", {"--control", "c.ctl", "--report", name41 + ".out"}, "d.dat", 1,
       "report file \"" + name41 + ".out\" has 41 characters"},
      {"derived result name of 41 characters", {"--control", "c.ctl"}, name41.substr(0, 37) + ".d", 1,
       "report file \"" + name41.substr(0, 37) + ".out\" has 41 characters"},
      {"control name of 41 characters", {"--control", name41 + ".ctl"}, "d.dat", 1,
       "control file \"" + name41 + ".ctl\" has 41 characters"},
      {"title of 71 characters", {"--control", "c.ctl", "--title", std::string(71, 't')}, "d.dat", 1,
       "--title has 71 characters; the report header shows 70 at most"},
      {"report named like the data file", {"--control", "c.ctl", "--report", "d.dat"}, "d.dat", 1,
       "the data file and the report file have the same name d.dat"},
      {"two result files of one name", {"--control", "c.ctl", "--fitted=r.txt", "--parameters=r.txt"}, "d.dat", 1,
       "the parameter file and the fitted-values file have the same name r.txt"},
      {"too many weights", {"--control", "c.ctl", "--hmax", "147"}, "d.dat", 1,
       "--hmax 147 with 1 lags gives 442 weights; tarno takes at most 441: use --hmax 146 or less"},
      {"largest network that fits", {"--control", "c.ctl", "--hmax", "146"}, "d.dat", 0, ""},
      {"negative hidden count", {"--control", "c.ctl", "--hmin", "-1"}, "d.dat", 1, "option --hmin"},
      {"scale out of range", {"--control", "c.ctl", "--scale", "4"}, "d.dat", 1, "option --scale: 4 is out of range"},
      {"tolerance not positive", {"--control", "c.ctl", "--tol", "0"}, "d.dat", 1, "option --tol"},
      {"control value without a control file", {"--hmax", "2"}, "d.dat", 1,
       "control-file options were given without --control FILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.put("s.txt", "1\n2\n3\n4\n");
    std::vector<std::string> args = {"--lags", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"s.txt", c.data});
    const ProcessRun r = runProcess(dir, prep, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status != 0) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_FALSE(dir.has(c.data)) << "a refused request must leave no data file";
    }
  }
}

// The report records of the run header that show the counts, and the
// baseline record, laid out by hand from their layouts: (A25,4X,I9),
// (A25,2(4X,I9)), (A20,10X,A25) and (A26,1X,3(2X,G14.6)).
TEST(PrepControl, ReadBackByTarno) {
  if (!isExecutable(tarno)) GTEST_SKIP() << "tarno is not built yet (" << tarno << ")";
  ScratchDir dir;
  dir.put("s.txt", "1\n2\n3\n4\n5\n6\n");
  const ProcessRun p = runProcess(dir, prep,
                            {"--lags", "2", "--control", "run.ctl", "--title", "Read back", "--hmin", "1",
                             "--hmax", "0", "s.txt", "run.dat"});
  ASSERT_EQ(p.status, exitOk) << p.err;
  const ProcessRun t = runProcess(dir, tarno, {"run.ctl"});
  ASSERT_EQ(t.status, exitOk) << t.out;
  const std::vector<std::string> report = splitLines(dir.get("run.out"));
  auto has = [&report](const std::string& record) {
    for (const std::string& line : report) {
      if (line == record) return true;
    }
    return false;
  };
  // Iw right-justifies in w columns; Aw of a shorter item puts blanks before it;
  // A25 of a 40-character name field shows its first 25 characters.
  const auto right = [](const std::string& s, size_t w) { return std::string(w - s.size(), ' ') + s; };
  const auto name25 = [](const std::string& s) { return s + std::string(25 - s.size(), ' '); };
  const std::string b4(4, ' ');
  EXPECT_TRUE(has(std::string(7, ' ') + "Read back" + std::string(61, ' ')));
  EXPECT_TRUE(has(right(" Data File Name:   ", 20) + std::string(10, ' ') + name25("run.dat")));
  EXPECT_TRUE(has(right(" Output File Name: ", 20) + std::string(10, ' ') + name25("run.out")));
  EXPECT_TRUE(has(right(" Number of Observations:", 25) + b4 + right("4", 9)));
  EXPECT_TRUE(has(right(" Number of Hiddens:     ", 25) + b4 + right("1", 9) + b4 + right("0", 9)));
  EXPECT_TRUE(has(right(" Number of Inputs:      ", 25) + b4 + right("2", 9)));
  EXPECT_TRUE(has(right(" Seeds and NTRY         ", 25) + b4 + right("12345", 9) + b4 + right("50", 9)));
  // The tolerance 1.0E-8 as a 4-byte real in G12.5.
  EXPECT_TRUE(has(right(" Iterat. & Tolerance:   ", 25) + b4 + right("10000", 9) + "  " + right("0.10000E-07", 12)));
  // Targets 3, 4, 5, 6: mean 4.5, MSE 86/4 - 4.5^2 = 1.25, SIC ln 1.25 + ln 4 / 4 = 0.569717;
  // G14.6 of these is the fixed form followed by four blanks.
  EXPECT_TRUE(has(right("    Y Mean, MSE, and SIC:", 26) + " " + "  " + right("4.50000", 10) + b4 + "  " +
                  right("1.25000", 10) + b4 + "  " + right("0.569717", 10) + b4));
  for (const std::string& line : report) EXPECT_EQ(line.find("Hiddens "), std::string::npos) << line;
  EXPECT_FALSE(dir.has("run.par"));
  EXPECT_FALSE(dir.has("run.fit"));

  // The same control file again: the report exists, and tarno leaves it alone.
  const std::string before = dir.get("run.out");
  const ProcessRun again = runProcess(dir, tarno, {"run.ctl"});
  EXPECT_EQ(again.status, exitFileError);
  EXPECT_NE(again.out.find(" File error: result file run.out already exists; it is left untouched"),
            std::string::npos)
      << again.out;
  EXPECT_EQ(dir.get("run.out"), before);
}

TEST(PrepControl, NotesALargestNetworkOfFewerThanThreeObservationsPerWeight) {
  // 24 values: 20 observations with 4 lags, 23 with 1.
  struct Case {
    std::vector<std::string> args;
    std::string note;  // empty: no note about the weights
  };
  const Case cases[] = {
      {{"--lags", "4", "--hmax", "3"}, "the largest network has 19 weights for 20 observations, fewer than 3 per weight"},
      {{"--lags", "4", "--hmax", "4"}, "the largest network has 25 weights, more than the 20 observations"},
      {{"--lags", "1", "--hmax", "1"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " lags, hmax " + c.args[3]);
    ScratchDir dir;
    std::string series;
    for (int i = 1; i <= 24; ++i) series += std::to_string(i) + "\n";
    dir.put("s.txt", series);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--control", "run.ctl", "s.txt", "run.dat"});
    const ProcessRun r = runProcess(dir, prep, args);
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.note.empty()) {
      EXPECT_EQ(r.err.find("weights"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find("tarno-prep: note: " + c.note), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace tarno::test
