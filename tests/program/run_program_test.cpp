// Whole-program runs of the run sequence without any network fitted: the
// header and the baseline, the progress lines, every stop before the first
// network, the command-line name field and files with Windows line ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/control_text.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarno {
namespace {

using test::ControlSpec;
using test::controlText;
using test::dataText;
using test::ProcessRun;
using test::runTarno;
using test::ScratchDir;
using test::withCrLf;

// Starts the program in a scratch directory and compares its exit status, console text and result
// files with text put together here. One ControlSpec drives both sides: controlText turns it into
// the control file, and the header builders turn the same values into the expected rows, so a
// changed setting moves input and expectation together. Console output is compared whole and in
// order, which also pins down which check of the run comes first. The runs write into their
// directory, so each gets a fresh one.
constexpr int exitOk = 0;
// A stop the program decides on itself: wrong argument count, counts out of range, or a data file
// that ends early. Unreadable input and refused result files give exitFileError instead.
constexpr int exitStop = 1;
constexpr int exitFileError = 2;

// n must not be negative: the cast to size_t would turn it into a huge length and the string
// constructor would throw.
std::string sp(int n) { return std::string(size_t(n), ' '); }

// The first w characters of s, blank-padded to w.
std::string cut(const std::string& s, size_t w) {
  // substr shortens a long text and leaves a short one as it is; resize then fills the short one
  // with blanks.
  std::string out = s.substr(0, w);
  out.resize(w, ' ');
  return out;
}

// Right-aligned in nine columns. %9d pads but never cuts, so a value of ten or more characters
// would widen the row.
std::string i9(int v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%9d", v);
  return buf;
}

// Expected as soon as the control file could be opened, even though the answers come from that
// file. The usage stop and a missing control file show no prompts.
const std::string prompts = "  title:\n  minimum and maximum # of hiddens:\n";

// Raw single bytes, 7 + 23 + 7 = 37 columns. The text rows of the banner must fill the same width,
// as in 2 + 7 + 20 + 6 + 2.
const std::string border = "\xB0\xB0\xB1\xB1\xB1\xB1\xB1" + std::string(23, '\xB2') + "\xB1\xB1\xB1\xB1\xB1\xB0\xB0";
// Uses border while it is being initialized, so it has to stay below it: constants of one source
// file are set up in the order of their definition.
const std::string banner =
    sp(20) + border + "\n" +
    sp(20) + "\xB0\xB0" + sp(7) + "TARNO (Version 4.01)" + sp(6) + "\xB0\xB0\n" +
    sp(20) + "\xB0\xB0" + sp(3) + "by Dorv, Pem, and Tazvor" + sp(6) + "\xB0\xB0\n" +
    sp(20) + "\xB0\xB0" + sp(11) + "2/15/2006" + sp(13) + "\xB0\xB0\n" +
    sp(20) + border + "\n";

// A file-name row: the 19-character label after a blank, ten blanks, then
// the name in 25 columns.
std::string nameRow(const std::string& label, const std::string& name) {
  return " " + label + sp(10) + cut(name, 25) + "\n";
}

// The settings rows of the header from the data-file name on. tolText is the
// G12.5 field of the tolerance.
std::string settingsRows(const ControlSpec& s, bool console, const std::string& tolText) {
  std::string rows = nameRow(" Data File Name:   ", s.datafile) + nameRow(" Output File Name: ", s.outfile);
  if (s.parsw == 1) rows += nameRow(" Parameter File:   ", s.parfile);
  // Not a nameRow, because the label is longer: 21 characters and nine blanks put the name after
  // 30 columns, just as 1 + 19 + 10 does in the other rows.
  if (s.fitsw == 1) rows += "  Fitted Values File:" + sp(9) + cut(s.fitfile, 25) + "\n";
  // Console and report spell this label differently; both spellings fill the 19 characters nameRow
  // expects.
  if (s.dersw == 1) rows += nameRow(console ? " Derivatives File: " : " Derivative File:  ", s.derfile);
  rows += "  Number of Observations:" + sp(4) + i9(s.ntobs) + "\n";
  rows += "  Number of Hiddens:     " + sp(4) + i9(s.hmin) + sp(4) + i9(s.hmax) + "\n";
  rows += "  Number of Inputs:      " + sp(4) + i9(s.nlag) + "\n";
  if (console) rows += "  Calculating the LE:    " + sp(4) + i9(s.lesw) + "\n";
  // The header shows the scaling in effect, not the one asked for: with lesw 1, an iscale of 2 is
  // expected as 0.
  const int iscale = s.lesw == 1 ? 0 : s.iscale;
  rows += "  Method of Scaling:     " + sp(4) + i9(iscale) + "\n";
  rows += "  Seeds and NTRY         " + sp(4) + i9(s.iseed) + sp(4) + i9(s.ntry) + "\n";
  // tolText is twelve characters wide and brings its own leading blank, hence two blanks before it
  // and not four.
  rows += "  Iterat. & Tolerance:   " + sp(4) + i9(s.maxit) + sp(2) + tolText + "\n";
  return rows;
}

std::string reportHeader(const ControlSpec& s, const std::string& tolText) {
  // Differs from the console header in more than the banner: here an empty record separates the
  // title from the settings. The title is padded to 70, so the expected line ends in blanks.
  return "\n" + sp(23) + "TARNO, Version 4.01 \n" +
         sp(6) + "Feedforward Neural Networks and Lyapunov Exponents Estimation\n" +
         sp(20) + "Dorv, Pem, and Tazvor" + sp(3) + "(2/15/2006)\n" +
         "\n" + sp(7) + cut(s.title, 70) + "\n" + "\n" + settingsRows(s, false, tolText);
}

std::string consoleHeader(const ControlSpec& s, const std::string& tolText) {
  return "\n\n" + banner + "\n" + sp(6) + "Feedforward Neural Networks and Lyapunov Exponents Estimation\n" +
         "\n" + sp(7) + cut(s.title, 70) + "\n" + settingsRows(s, true, tolText);
}

// The baseline block from its three G14.6 fields.
std::string baselineBlock(const std::string& mean, const std::string& mse, const std::string& sic) {
  // Opens with an empty record. Each field must come with its full 14 characters, including the
  // four trailing blanks that a value without an exponent leaves.
  return "\n  Hidden   0:         \n     Y Mean, MSE, and SIC: " + sp(2) + mean + sp(2) + mse + sp(2) + sic + "\n";
}

// Printed once per pass, and a pass for 0 hidden units counts too.
const std::string working = "\n  Working ...\n\n";

// Targets 1, 2, 3, 4 with one lag: mean 2.5, MSE 1.25, SIC ln 1.25 + ln 4 / 4 = 0.569717.
const std::string oneToFour = dataText({1, 2, 3, 4}, {{0}, {1}, {2}, {3}});
const std::string oneToFourBlock = baselineBlock("   2.50000    ", "   1.25000    ", "  0.569717    ");

// 1.0E-8 as a 4-byte real in G12.5.
const std::string tol8 = " 0.10000E-07";

// The smallest valid run: hmin above hmax leaves the range of passes empty. ntobs and nlag match
// oneToFour, so a test that raises nlag must supply a data file with that many lags.
ControlSpec baselineOnly() {
  ControlSpec s;
  s.title = "Baseline of one to four";
  s.ntobs = 4;
  s.nlag = 1;
  s.hmin = 3;
  s.hmax = 2;  // no network
  return s;
}

// The records of a text, each without its line end.
std::vector<std::string> records(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // Each turn takes the text up to the next line end and moves start behind it, so "a\n\nb\n"
  // gives "a", "" and "b".
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  // start stands behind the last line end here, which is the end of the text only if nothing
  // follows. An unterminated rest fails the test and is not among the records returned.
  EXPECT_EQ(start, text.size()) << "text does not end with a line end";
  return out;
}

TEST(RunProgram, OnePassPerHiddenUnitCountAndNoSecondBaseline) {
  // The values of a fitted network belong to its own tests; here each pass
  // must give its progress lines and one summary record, the same in the
  // report (between empty records) and on the console.
  std::vector<double> series{0.3};
  // The logistic map gives a varied series without random numbers: 0.3 is followed by 3.9 * 0.3 *
  // 0.7 = 0.819. With the start value there are 31 numbers, enough for 30 observations with one
  // lag.
  for (int t = 0; t < 30; ++t) series.push_back(3.9 * series.back() * (1 - series.back()));
  // 0 to 1 makes two passes, but the pass for 0 adds no record because the baseline already covers
  // it; 2 to 2 makes one pass. Both therefore leave one summary record.
  const struct {
    int hmin, hmax;
  } cases[] = {{0, 1}, {2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hmin << " to " << c.hmax);
    ScratchDir dir;
    ControlSpec s;
    s.ntobs = 30;
    s.nlag = 1;
    s.hmin = c.hmin;
    s.hmax = c.hmax;
    dir.put("run.ctl", controlText(s));
    dir.put("data.dat", dataText(series, 1));
    ProcessRun run = runTarno(dir, {"run.ctl"});
    EXPECT_EQ(run.status, exitOk);

    const std::string report = dir.get("report.out");
    const std::string head = reportHeader(s, tol8);
    // Has to end the test on a mismatch: the next line cuts the report at head.size(), which
    // throws if the report is shorter than that.
    ASSERT_EQ(report.substr(0, head.size()), head);
    const std::vector<std::string> rest = records(report.substr(head.size()));
    // The baseline block and the empty record that closes the report, then
    // per network an empty record, the summary record and an empty record.
    ASSERT_EQ(rest.size(), 4u + 3u);
    EXPECT_EQ(rest[0], "");
    EXPECT_EQ(rest[1], "  Hidden   0:         ");
    EXPECT_EQ(rest[2].substr(0, 27), "     Y Mean, MSE, and SIC: ");
    EXPECT_EQ(rest[3], "");
    EXPECT_EQ(rest[4], "");
    const std::string& summary = rest[5];
    // The 13 characters are an 11-character label, one digit and the colon, so this comparison
    // holds only for hmax below 10.
    EXPECT_EQ(summary.substr(0, 13), "  Hiddens  " + std::to_string(c.hmax) + ":");
    EXPECT_EQ(rest[6], "");

    std::string consoleTail;
    // All progress lines can stand before the summary because only the last pass has one: 0 to 1
    // expects two of them, then the record for 1.
    for (int h = c.hmin; h <= c.hmax; ++h) consoleTail += working;
    consoleTail += summary + "\n";
    // rest[2] comes from the report, so the console must show the very same baseline values
    // although no number is fixed here.
    const std::string consoleHead = prompts + consoleHeader(s, tol8) + "\n  Hidden   0:         \n" + rest[2] + "\n";
    EXPECT_EQ(run.out, consoleHead + consoleTail);
  }
}

// No argument and one too many. Valid input files are in place, so only the argument count can
// cause the stop.
TEST(RunProgram, UsageLineForAnyOtherArgumentCount) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"run.ctl", "run.ctl"}}) {
    SCOPED_TRACE(args.size());
    ScratchDir dir;
    dir.put("run.ctl", controlText(baselineOnly()));
    dir.put("data.dat", oneToFour);
    ProcessRun run = runTarno(dir, args);
    EXPECT_EQ(run.status, exitStop);
    EXPECT_EQ(run.out, "  Usage: TARNO  control_file_name \n");
    EXPECT_FALSE(dir.has("report.out"));
  }
}

TEST(RunProgram, HeaderAndBaselineWhenNoNetworkIsAsked) {
  ScratchDir dir;
  ControlSpec s = baselineOnly();
  // The G12.5 field puts the first digit behind the point, so 1.0E-6 is expected as 0.10000E-05.
  s.tol = "1.0E-6";
  dir.put("run.ctl", controlText(s));
  dir.put("data.dat", oneToFour);
  ProcessRun run = runTarno(dir, {"run.ctl"});
  EXPECT_EQ(run.status, exitOk);
  EXPECT_EQ(run.out, prompts + consoleHeader(s, " 0.10000E-05") + oneToFourBlock);
  // The report closes with an empty record that the console does not get.
  EXPECT_EQ(dir.get("report.out"), reportHeader(s, " 0.10000E-05") + oneToFourBlock + "\n");
}

TEST(RunProgram, NoHiddenUnitWritesOnlyTheProgressLines) {
  ScratchDir dir;
  ControlSpec s = baselineOnly();
  s.hmin = 0;
  s.hmax = 0;
  dir.put("run.ctl", controlText(s));
  dir.put("data.dat", oneToFour);
  ProcessRun run = runTarno(dir, {"run.ctl"});
  EXPECT_EQ(run.status, exitOk);
  EXPECT_EQ(run.out, prompts + consoleHeader(s, tol8) + oneToFourBlock + working);
  EXPECT_EQ(dir.get("report.out"), reportHeader(s, tol8) + oneToFourBlock + "\n");
}

TEST(RunProgram, SwitchedOnFilesAreCreatedAndNamed) {
  ScratchDir dir;
  ControlSpec s = baselineOnly();
  s.parsw = 1;
  s.fitsw = 1;
  s.dersw = 1;
  s.lesw = 1;
  s.iscale = 2;  // turned off by the exponent switch: the header shows 0
  dir.put("run.ctl", controlText(s));
  dir.put("data.dat", oneToFour);
  ProcessRun run = runTarno(dir, {"run.ctl"});
  EXPECT_EQ(run.status, exitOk);
  EXPECT_EQ(run.out, prompts + consoleHeader(s, tol8) + oneToFourBlock);
  EXPECT_EQ(dir.get("report.out"), reportHeader(s, tol8) + oneToFourBlock + "\n");
  // No network is fitted, so the files are created but stay empty.
  for (const char* f : {"param.out", "fitted.out", "deriv.out"}) EXPECT_EQ(dir.get(f), "") << f;
}

// The second lag is 7 in every row, so its variance is 0. The notice belongs between the baseline
// and the first progress lines, on the console only.
TEST(RunProgram, LaggedInputWithoutVarianceIsLeftAndReported) {
  ScratchDir dir;
  ControlSpec s = baselineOnly();
  s.nlag = 2;
  s.iscale = 1;
  s.hmin = 0;
  s.hmax = 0;
  dir.put("run.ctl", controlText(s));
  dir.put("data.dat", dataText({1, 2, 3, 4}, {{0, 7}, {1, 7}, {2, 7}, {3, 7}}));
  ProcessRun run = runTarno(dir, {"run.ctl"});
  EXPECT_EQ(run.status, exitOk);
  EXPECT_EQ(run.out, prompts + consoleHeader(s, tol8) + oneToFourBlock +
                             "  Lagged input 2 has no variance: left unscaled.\n" + working);
  EXPECT_EQ(dir.get("report.out"), reportHeader(s, tol8) + oneToFourBlock + "\n");
}

// Also fixes the order of the checks: observations before inputs, and upper limits before lower
// ones. The case with 0 observations, 21 inputs and -1 hiddens must name the inputs.
TEST(RunProgram, CountStopsComeBeforeTheDataFileIsOpened) {
  // No data file exists: a run that went on to read it would stop with a file error.
  const struct {
    const char* name;
    // The expected weights follow hmax * (nlag + 2) + 1, whatever hmin is: 21 * 22 + 1 = 463. With
    // 200000000 hiddens the total is 4400000001, which a 32-bit integer cannot hold.
    int ntobs, nlag, hmin, hmax;
    std::string console;
  } cases[] = {
      {"observations", 8000, 1, 1, 2,
       "  Program stop. Too many observations!\n"
       "  Total obs:        8000 Max obs:        7000\n"},
      {"observations before inputs", 7001, 25, 1, 2,
       "  Program stop. Too many observations!\n"
       "  Total obs:        7001 Max obs:        7000\n"},
      {"inputs", 100, 21, 1, 2,
       "  Program stop. Too many inputs!\n"
       "  Total inputs:          21 Max input:          20\n"},
      {"weights of hmax with hmin above it", 100, 20, 25, 21,
       "  Program stop. Too many weights!\n"
       "     Reduce the number of inputs or hiddens.\n"
       "  Total weights:         463 Max weights:         441\n"},
      {"weights beyond four bytes", 100, 20, 1, 200000000,
       "  Program stop. Too many weights!\n"
       "     Reduce the number of inputs or hiddens.\n"
       "  Total weights:  4400000001 Max weights:         441\n"},
      {"too few observations", 0, 1, 1, 2,
       "  Program stop. Too few observations!\n"
       "  Total obs:           0 Min obs:           1\n"},
      {"too few inputs", 10, 0, 1, 2,
       "  Program stop. Too few inputs!\n"
       "  Total inputs:           0 Min input:           1\n"},
      {"negative hiddens", 10, 1, -1, 2,
       "  Program stop. Negative number of hiddens!\n"
       "  Smallest hiddens:          -1 Min hiddens:           0\n"},
      {"capacity before the smallest counts", 0, 21, -1, 2,
       "  Program stop. Too many inputs!\n"
       "  Total inputs:          21 Max input:          20\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ControlSpec s = baselineOnly();
    s.ntobs = c.ntobs;
    s.nlag = c.nlag;
    s.hmin = c.hmin;
    s.hmax = c.hmax;
    dir.put("run.ctl", controlText(s));
    ProcessRun run = runTarno(dir, {"run.ctl"});
    EXPECT_EQ(run.status, exitStop);
    // The message follows the prompts directly: these stops come before any header is printed.
    EXPECT_EQ(run.out, prompts + c.console);
    EXPECT_FALSE(dir.has("report.out"));
  }
}

TEST(RunProgram, InputFileStops) {
  const struct {
    const char* name;
    bool control, data;
    // Hides the helper of the same name only inside the struct; the initializers below still call
    // the function.
    std::string dataText;
    int status;
    std::string console;
  } cases[] = {
      {"missing control file", false, false, "", exitFileError,
       "  File error: cannot open input file run.ctl: No such file or directory\n"},
      {"missing data file", true, false, "", exitFileError,
       prompts + "  File error: cannot open input file data.dat: No such file or directory\n"},
      {"data file ends early", true, true, dataText({1, 2, 3}, {{0}, {1}, {2}}), exitStop,
       prompts + "  End of file encountered! Check data file.\n"},
      {"target not a number", true, true, "1 1 0\n2 2 1\n3 NaN 2\n4 4 3\n", exitFileError,
       prompts + "  Input error in file data.dat, line 3: \"NaN\" is not a finite number\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ControlSpec s = baselineOnly();
    // All optional files are switched on so that the loop at the end can show that none of the
    // four result files is created when the input fails.
    s.parsw = 1;
    s.fitsw = 1;
    s.dersw = 1;
    if (c.control) dir.put("run.ctl", controlText(s));
    if (c.data) dir.put("data.dat", c.dataText);
    ProcessRun run = runTarno(dir, {"run.ctl"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.console);
    for (const char* f : {"report.out", "param.out", "fitted.out", "deriv.out"}) EXPECT_FALSE(dir.has(f)) << f;
  }
}

// Both cases start with a report in place. With short data the end-of-file stop must win, which it
// could not if the result file were opened first.
TEST(RunProgram, ExistingResultFileStopsOnlyAfterTheDataIsRead) {
  const struct {
    const char* name;
    std::string data;
    int status;
    std::string console;
  } cases[] = {
      {"complete data", oneToFour, exitFileError,
       prompts + "  File error: result file report.out already exists; it is left untouched\n"},
      // A short data file is found out first: the data is read before any result file.
      {"short data", dataText({1, 2}, {{0}, {1}}), exitStop,
       prompts + "  End of file encountered! Check data file.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.put("run.ctl", controlText(baselineOnly()));
    dir.put("data.dat", c.data);
    dir.put("report.out", "an earlier report\n");
    ProcessRun run = runTarno(dir, {"run.ctl"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.console);
    EXPECT_EQ(dir.get("report.out"), "an earlier report\n");
  }
}

TEST(RunProgram, ArgumentIsHeldInFortyCharacters) {
  const std::string name40 = "control_file_with_a_long_name_0123456789";  // 40 characters
  // The cases rely on a cut at exactly 40: with ".ctl." added the argument has 45 characters, and
  // the five extra ones must drop off.
  ASSERT_EQ(name40.size(), 40u);
  const ControlSpec s = baselineOnly();
  const std::string full = prompts + consoleHeader(s, tol8) + oneToFourBlock;
  const struct {
    const char* name;
    // file is the name that exists on disk, argument what the command line passes; they differ
    // where cutting or trimming matters.
    std::string file, argument;
    int status;
    std::string console;
  } cases[] = {
      {"45 characters, the first 40 name the file", name40, name40 + ".ctl.", exitOk, full},
      {"trailing blanks are no part of the name", "run.ctl", "run.ctl   ", exitOk, full},
      {"only a 45-character file exists", name40 + ".ctl.", name40 + ".ctl.", exitFileError,
       "  File error: cannot open input file " + name40 + ": No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.put(c.file, controlText(s));
    dir.put("data.dat", oneToFour);
    ProcessRun run = runTarno(dir, {c.argument});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.console);
  }
}

TEST(RunProgram, WindowsLineEndsGiveTheSameRun) {
  ControlSpec s = baselineOnly();
  s.nlag = 2;
  s.hmin = 0;
  s.hmax = 0;
  const std::string control = controlText(s);
  // Also covers the free layout: the record of 1991 runs on into the next line, the 9.9 left over
  // there is dropped, and the empty line is skipped. The targets remain 1, 2, 3, 4, so
  // oneToFourBlock still applies.
  const std::string data = "1990 1 0 5\n1991 2\n1 6 9.9\n1992 3 2 7\n\n1993 4 3 9\n";
  ScratchDir plainDir;
  plainDir.put("run.ctl", control);
  plainDir.put("data.dat", data);
  // A second directory is needed because the report of the first run would stop another run beside
  // it.
  ScratchDir crlfDir;
  crlfDir.put("run.ctl", withCrLf(control));
  crlfDir.put("data.dat", withCrLf(data));

  ProcessRun plain = runTarno(plainDir, {"run.ctl"});
  ProcessRun crlf = runTarno(crlfDir, {"run.ctl"});
  EXPECT_EQ(plain.status, exitOk);
  EXPECT_EQ(plain.out, prompts + consoleHeader(s, tol8) + oneToFourBlock + working);
  EXPECT_EQ(crlf.status, plain.status);
  // A carriage return kept in the title or a file name would show up here. The plain run is itself
  // checked against the expected text, so the two cannot agree on a wrong result.
  EXPECT_EQ(crlf.out, plain.out);
  EXPECT_EQ(crlfDir.get("report.out"), plainDir.get("report.out"));
  EXPECT_EQ(plainDir.get("report.out"), reportHeader(s, tol8) + oneToFourBlock + "\n");
}

}  // namespace
}  // namespace tarno
