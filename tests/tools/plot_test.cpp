// tarno-plot on a small run written by hand from the record layouts: the
// numbers it reads, the PNG pictures it draws, and the files it refuses to touch.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarno::test {
namespace {

const std::string plot = TARNO_PLOT;
const std::string fixtures = FIXTURES_DIR;

bool haveGnuplot() { return std::system("command -v gnuplot >/dev/null 2>&1") == 0; }

TEST(Plot, ReadsEveryRecordOfTheFixture) {
  ScratchDir dir;
  const ProcessRun r = runProcess(dir, plot, {fixtures + "/fixture.out", "--fitted", fixtures + "/fixture.fit",
                                        "--hiddens", "1", "--print"});
  ASSERT_EQ(r.status, 0) << r.err;
  // From the fixture's fields: G14.6 in fixed, E and three-digit exponent
  // form, F17.7 including a tiny negative value and an overflowed field, NA
  // for a standard error, NaN text for a value.
  const std::vector<std::string> want = {
      "title Fixture run: it's hand-made",
      "baseline 0.5 0.1 -2",
      "network 1 0.0123457 -4.25",
      "exponent 1 1 0.0321567 0.0104211 NA 0.02",
      "exponent 1 2 -1.623 0.25 0.3 NA",
      "network 2 1e-120 -250.5",
      "exponent 2 1 0.419 0.05 0.06 0.07",
      "exponent 2 2 -1.2 NA NA NA",
      "network 3 1234.57 NA",
      "exponent 3 2 NA 1.5 NA 2.5",
      // The SIC choice: network 2 (-250.5 below -4.25; network 3 has none).
      "choice 2",
      // lambda -/+ 1.96 times the Newey/West error, NA without one.
      "bar 1 1 0.011731344 0.052582056",
      "bar 1 2 -2.113 -1.133",
      "bar 2 1 0.321 0.517",
      "bar 2 2 NA NA",
      "bar 3 1 -0.00196 0.00196",
      "bar 3 2 NA NA",
      "fitted 1 1 1.5 1.23457 0.265432",
      "fitted 1 2 -0.5 -0.0123457 -0.487654",
      "fitted 1 3 0.25 1e-120 0.25",
  };
  std::vector<std::string> got = splitLines(r.out);
  // lambda(1) of network 3 is '-0.0000000': zero, whichever sign awk prints.
  bool zeroSeen = false;
  for (auto it = got.begin(); it != got.end();) {
    if (it->rfind("exponent 3 1 ", 0) == 0) {
      EXPECT_TRUE(*it == "exponent 3 1 0 0.001 0.002 0.003" || *it == "exponent 3 1 -0 0.001 0.002 0.003") << *it;
      zeroSeen = true;
      it = got.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_TRUE(zeroSeen);
  EXPECT_EQ(got, want);
}

// The header of a hand-made report: the title on the sixth line, then the
// counts of a run of 3 observations, one lagged input and hidden units 1 to
// hmax, and the baseline's count record.
std::string handHeader(const std::string& title, size_t hmax) {
  return "\n\n\n\n\n       " + title + "\n\n"
         "  Number of Observations:            3\n"
         "  Number of Hiddens:                 1            " + std::to_string(hmax) + "\n"
         "  Number of Inputs:                  1\n\n"
         "  Hidden   0:         \n";
}

// A report written by hand: the header, the baseline record and a summary
// record per network, each with its SIC as the G14.6 text given, after the
// layouts (A26,1X,3(2X,G14.6)) and
// (2X,"Hiddens",I3,": ",6X,"MSE = ",G14.6,6X,"SIC = ",G14.6); with exponents,
// each network followed by an exponent block of its one exponent.
std::string handReport(const std::string& baselineSic, const std::vector<std::string>& sics,
                       bool exponents = false) {
  std::string text = handHeader("Made by hand", sics.size()) +
                     "     Y Mean, MSE, and SIC:     0.500000        0.100000      " + baselineSic + "\n\n\n";
  for (size_t h = 1; h <= sics.size(); ++h) {
    text += "  Hiddens  " + std::to_string(h) + ":       MSE =   0.400000E-01      SIC = " + sics[h - 1] + "\n";
    if (exponents) {
      text += "     Lyapunov Exponents:\n"
              "        lambda( 1) =                     0.4190000\n"
              "           HAC Std Error (Newey/West)                0.0500000\n"
              "           HAC Std Error (Parzen)                    0.0600000\n"
              "           HAC Std Error (Quad. Spect.)              0.0700000\n";
    }
    text += "\n";
  }
  return text;
}

// The line of --print that starts with key and a blank, empty when there is none.
std::string printed(const std::string& out, const std::string& key) {
  for (const std::string& line : splitLines(out)) {
    if (line.rfind(key + " ", 0) == 0) return line;
  }
  return "";
}

TEST(Plot, SicChoiceOfTheReport) {
  const std::string minus2 = "  -2.00000    ", nan = "           NaN";
  struct Case {
    const char* name;
    std::string baselineSic;
    std::vector<std::string> sics;
    std::string choice;
  };
  const Case cases[] = {
      {"smallest in the middle", minus2, {"  -3.00000    ", "  -4.50000    ", "  -4.00000    "}, "choice 2"},
      {"a tie keeps the smaller network", minus2, {"  -3.00000    ", "  -4.50000    ", "  -4.50000    "}, "choice 2"},
      {"three-digit exponent form", minus2, {"  -3.00000    ", "  0.100000-119", " -0.100000+101"}, "choice 3"},
      {"NaN and asterisks take no part", nan, {nan, "   1.00000    ", "**************"}, "choice 2"},
      {"the baseline below every network", minus2, {"   5.00000    ", "   4.00000    "}, "choice 0"},
      {"a tie with the baseline keeps the baseline", minus2, {minus2, "   4.00000    "}, "choice 0"},
      {"no SIC to read", nan, {nan}, "choice NA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.put("r.out", handReport(c.baselineSic, c.sics));
    const ProcessRun r = runProcess(dir, plot, {"r.out", "--print"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(printed(r.out, "choice"), c.choice) << r.out;
  }
}

TEST(Plot, FittedPictureDefaultsToTheSicChoice) {
  // fixture.fit holds the blocks of 1 and 2 hidden units.
  struct Case {
    const char* name;
    std::vector<std::string> sics;
    std::vector<std::string> more;  // further options
    std::string firstFitted;        // the first fitted record printed
  };
  const Case cases[] = {
      {"the choice is the first block", {"  -5.00000    ", "  -4.00000    "}, {}, "fitted 1 1 1.5 1.23457 0.265432"},
      {"the choice is the last block", {"  -4.00000    ", "  -5.00000    "}, {}, "fitted 2 1 1.5 1.49 0.01"},
      {"--hiddens overrides the choice", {"  -5.00000    ", "  -4.00000    "}, {"--hiddens", "2"},
       "fitted 2 1 1.5 1.49 0.01"},
      {"the baseline is the choice: the network of smallest SIC", {"   3.00000    ", "   4.00000    "}, {},
       "fitted 1 1 1.5 1.23457 0.265432"},
      {"no network's SIC to choose by: the last block", {"           NaN", "           NaN"}, {},
       "fitted 2 1 1.5 1.49 0.01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.put("r.out", handReport("  -2.00000    ", c.sics));
    std::vector<std::string> args = {"r.out", "--fitted", fixtures + "/fixture.fit", "--print"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const ProcessRun r = runProcess(dir, plot, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(printed(r.out, "fitted"), c.firstFitted) << r.out;
  }
}

TEST(Plot, OneSidedBoundsOfEveryKernel) {
  // lambda -/+ 1.645 SE of the kernel asked for; the lower end is the bound
  // that tests H0 lambda <= 0. Network 1, lambda(1) = 0.0321567 with the
  // errors 0.0104211 (Newey/West), NA (Parzen) and 0.02 (quadratic spectral);
  // network 2, lambda(1) = 0.419 with 0.05, 0.06 and 0.07.
  struct Case {
    const char* kernel;
    std::string bar11, bar21;
  };
  const Case cases[] = {
      {"nw", "bar 1 1 0.0150139905 0.0492994095", "bar 2 1 0.33675 0.50125"},
      {"parzen", "bar 1 1 NA NA", "bar 2 1 0.3203 0.5177"},
      {"qs", "bar 1 1 -0.0007433 0.0650567", "bar 2 1 0.30385 0.53415"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kernel);
    ScratchDir dir;
    const ProcessRun r =
        runProcess(dir, plot, {fixtures + "/fixture.out", "--kernel", c.kernel, "--one-sided", "--print"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(printed(r.out, "bar 1 1"), c.bar11) << r.out;
    EXPECT_EQ(printed(r.out, "bar 2 1"), c.bar21) << r.out;
  }
}

TEST(Plot, RefusalsNameTheProblem) {
  ScratchDir dir;
  dir.put("base.out", handHeader("Only a baseline", 1) +
                      "     Y Mean, MSE, and SIC:     0.500000        0.100000        -2.00000    \n");
  dir.put("three.out", handReport("  -2.00000    ", {"  -3.00000    ", "  -4.00000    ", "  -5.00000    "}));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"missing report", {"none.out"}, 2, "cannot read none.out"},
      {"network not in the fitted file", {fixtures + "/fixture.out", "--fitted", fixtures + "/fixture.fit",
                                          "--hiddens", "5"}, 1, "has no block with 5 hidden units (it has: 1 2)"},
      {"hiddens without fitted file", {fixtures + "/fixture.out", "--hiddens", "1"}, 1, "give --fitted too"},
      {"no network in the report", {"base.out"}, 1, "holds no fitted network"},
      {"not a report", {fixtures + "/fixture.fit"}, 1, "holds no baseline line"},
      {"unknown kernel", {fixtures + "/fixture.out", "--kernel", "bartlett"}, 1, "is not nw, parzen or qs"},
      {"SIC choice not in the fitted file", {"three.out", "--fitted", fixtures + "/fixture.fit"}, 1,
       "has no block with 3 hidden units, the SIC choice of three.out (it has: 1 2); choose one with --hiddens"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessRun r = runProcess(dir, plot, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(Plot, ACutExponentBlockKeepsItsCriteriaAndShowsNoExponent) {
  // The report of a run still writing network 3's block: the network is
  // there with its criteria, its exponents are not (as tarno-summary reads it).
  ScratchDir dir;
  const std::string full = fileBytes(fixtures + "/fixture.out");
  dir.put("cut.out", full.substr(0, full.find("        lambda( 2)", full.find("  Hiddens  3"))));
  const ProcessRun r = runProcess(dir, plot, {"cut.out", "--print"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(printed(r.out, "network 3"), "network 3 1234.57 NA") << r.out;
  EXPECT_EQ(printed(r.out, "exponent 3 1"), "") << r.out;
  EXPECT_EQ(printed(r.out, "bar 3 1"), "") << r.out;
  EXPECT_EQ(printed(r.out, "exponent 2 2"), "exponent 2 2 -1.2 NA NA NA") << r.out;
}

TEST(Plot, RefusesWithoutTarnoSummary) {
  // TARNO_SUMMARY naming no program, and the script alone in a folder with
  // no tarno-summary beside it or on PATH.
  ScratchDir dir;
  const std::string alone = dir.path("alone");
  std::filesystem::create_directory(alone);
  std::filesystem::copy_file(plot, alone + "/tarno-plot");
  const std::string bin = dir.path("bin");
  std::filesystem::create_directory(bin);
  for (const char* tool : {"bash", "dirname"}) {
    const std::string where = "/usr/bin/" + std::string(tool);
    std::filesystem::create_symlink(std::filesystem::exists(where) ? where : "/bin/" + std::string(tool),
                                    bin + "/" + tool);
  }
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::pair<std::string, std::string>> env;
    std::string message;
  };
  const Case cases[] = {
      {"TARNO_SUMMARY names nothing", plot, {{"TARNO_SUMMARY", dir.path("none")}},
       "tarno-summary (" + dir.path("none") + ") is not there to read the report"},
      {"none beside the script nor on PATH", alone + "/tarno-plot", {{"PATH", bin}},
       "tarno-summary is not there to read the report: install it beside tarno-plot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessRun r = runProcess(dir, c.script, {fixtures + "/fixture.out", "--print"}, test::withEnv(c.env));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(Plot, LeavesNoWorkFileBehind) {
  // The CSV of the report and the pictures' data go to a private folder
  // under TMPDIR that is gone after a listing, a refusal and a drawing.
  ScratchDir dir;
  std::filesystem::create_directory(dir.path("tmp"));
  struct Call {
    std::vector<std::string> args;
    int status;
  };
  std::vector<Call> calls = {{{fixtures + "/fixture.out", "--print"}, 0},
                             {{fixtures + "/fixture.fit", "--print"}, 1},
                             {{fixtures + "/fixture.out", "--fitted", fixtures + "/fixture.fit", "--hiddens", "7"}, 1}};
  if (haveGnuplot()) calls.push_back({{fixtures + "/fixture.out", "--out", "pictures"}, 0});
  for (const Call& c : calls) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const ProcessRun r = runProcess(dir, plot, c.args, test::withEnv({{"TMPDIR", dir.path("tmp")}}));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path("tmp")));
  }
}

// True when the file begins with the eight signature bytes of a PNG and holds more.
bool isPng(const std::string& bytes) {
  return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

TEST(Plot, SaysSoWhenGnuplotIsMissing) {
  // A PATH with the shell tools the script needs and no gnuplot.
  ScratchDir dir;
  const std::string bin = dir.path("bin");
  std::filesystem::create_directory(bin);
  for (const char* tool : {"bash", "awk", "sed", "grep", "mkdir", "dirname", "basename", "mktemp", "rm", "cat",
                           "tail", "wc"}) {
    const std::string where = "/usr/bin/" + std::string(tool);
    const std::string target = std::filesystem::exists(where) ? where : "/bin/" + std::string(tool);
    std::filesystem::create_symlink(target, bin + "/" + tool);
  }
  const ProcessRun r = runProcess(dir, plot, {fixtures + "/fixture.out", "--out", "pictures"}, test::withEnv({{"PATH", bin}}));
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("gnuplot is not installed"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.has("pictures"));
}

TEST(Plot, DrawsPngPicturesAndNeverOverwritesThem) {
  if (!haveGnuplot()) GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
  ScratchDir dir;
  const std::vector<std::string> args = {fixtures + "/fixture.out", "--fitted", fixtures + "/fixture.fit",
                                         "--hiddens", "2", "--out", "pictures"};
  const ProcessRun r = runProcess(dir, plot, args);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> pictures = {"pictures/fixture-criteria.png", "pictures/fixture-exponents.png",
                                             "pictures/fixture-fitted-h2.png"};
  for (const std::string& p : pictures) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(isPng(dir.get(p)));
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() + "/pictures"),
                          std::filesystem::directory_iterator()),
            3);

  // A second run finds every picture there: each is left as it is, and the run says so.
  std::vector<std::string> before;
  for (const std::string& p : pictures) before.push_back(dir.get(p));
  const ProcessRun again = runProcess(dir, plot, args);
  EXPECT_EQ(again.status, 2);
  for (size_t k = 0; k < pictures.size(); ++k) {
    EXPECT_NE(again.err.find(pictures[k] + " already exists; it is left untouched"), std::string::npos) << again.err;
    EXPECT_EQ(dir.get(pictures[k]), before[k]);
  }
}

TEST(Plot, AnotherNetworkAddsItsFittedPictureAndSkipsTheRest) {
  if (!haveGnuplot()) GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
  ScratchDir dir;
  const std::vector<std::string> common = {fixtures + "/fixture.out", "--fitted", fixtures + "/fixture.fit",
                                           "--out", "pictures"};
  // The first call draws the fitted picture of the SIC choice, 2 hidden units.
  const ProcessRun first = runProcess(dir, plot, common);
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(isPng(dir.get("pictures/fixture-fitted-h2.png")));
  const std::vector<std::string> kept = {"pictures/fixture-criteria.png", "pictures/fixture-exponents.png",
                                         "pictures/fixture-fitted-h2.png"};
  std::vector<std::string> before;
  for (const std::string& p : kept) before.push_back(dir.get(p));

  // Another network: its picture is written, the others are skipped and named, status 0.
  std::vector<std::string> other = common;
  other.insert(other.end(), {"--hiddens", "1"});
  const ProcessRun second = runProcess(dir, plot, other);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(isPng(dir.get("pictures/fixture-fitted-h1.png")));
  EXPECT_NE(second.out.find("wrote pictures/fixture-fitted-h1.png"), std::string::npos) << second.out;
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(kept[k]);
    EXPECT_NE(second.err.find(kept[k] + " already exists; it is left untouched (skipped)"), std::string::npos)
        << second.err;
  }
  for (size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(dir.get(kept[k]), before[k]) << kept[k];

  // The same call again writes nothing: status 2, and it says so.
  const ProcessRun third = runProcess(dir, plot, other);
  EXPECT_EQ(third.status, 2) << third.err;
  EXPECT_NE(third.err.find("nothing written: every picture of this call exists already"), std::string::npos)
      << third.err;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() + "/pictures"),
                          std::filesystem::directory_iterator()),
            4);
}

TEST(Plot, PicturesWhenTheBaselineIsTheChoiceOrNoSicCanBeRead) {
  // The baseline's mark stands at 0, left of the exponents' axis; without a
  // choice the pictures say so. The fitted picture: fixture.fit's block of 2
  // hidden units, the network of smallest SIC, or the last block.
  if (!haveGnuplot()) GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
  const std::vector<std::string> baselines = {"  -2.00000    ", "           NaN"};
  const std::vector<std::vector<std::string>> reports = {{"   5.00000    ", "   4.00000    "},
                                                         {"           NaN", "           NaN"}};
  for (size_t k = 0; k < reports.size(); ++k) {
    SCOPED_TRACE(baselines[k]);
    ScratchDir dir;
    dir.put("r.out", handReport(baselines[k], reports[k], true));
    const ProcessRun r = runProcess(dir, plot, {"r.out", "--fitted", fixtures + "/fixture.fit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(isPng(dir.get("r-criteria.png")));
    EXPECT_TRUE(isPng(dir.get("r-fitted-h2.png")));
    EXPECT_TRUE(isPng(dir.get("r-exponents.png")));
  }
}

TEST(Plot, NoExponentPictureWithoutExponentBlocks) {
  if (!haveGnuplot()) GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
  ScratchDir dir;
  dir.put("plain.out", handHeader("No exponents", 1) +
                       "     Y Mean, MSE, and SIC:     0.500000        0.100000        -2.00000    \n\n\n"
                       "  Hiddens  1:       MSE =   0.400000E-01      SIC =   -3.00000    \n\n");
  const ProcessRun r = runProcess(dir, plot, {"plain.out"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(isPng(dir.get("plain-criteria.png")));
  EXPECT_FALSE(dir.has("plain-exponents.png"));
}

}  // namespace
}  // namespace tarno::test
