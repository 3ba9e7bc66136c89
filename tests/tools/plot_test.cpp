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

TEST(Plot, LastBlockOfTheFittedFileWhenNoneIsAskedFor) {
  ScratchDir dir;
  const ProcessRun r = runProcess(dir, plot, {fixtures + "/fixture.out", "--fitted", fixtures + "/fixture.fit", "--print"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("fitted 2 2 -0.5 -0.51 0.01\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("fitted 1 "), std::string::npos) << r.out;
}

TEST(Plot, RefusalsNameTheProblem) {
  ScratchDir dir;
  dir.put("base.out", "\n\n\n\n\n       Only a baseline\n\n"
                      "     Y Mean, MSE, and SIC:     0.500000        0.100000        -2.00000    \n");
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessRun r = runProcess(dir, plot, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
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
  const ProcessRun r = runProcess(dir, plot, {fixtures + "/fixture.out", "--out", "pictures"}, {{{"PATH", bin}}});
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

TEST(Plot, NoExponentPictureWithoutExponentBlocks) {
  if (!haveGnuplot()) GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
  ScratchDir dir;
  dir.put("plain.out", "\n\n\n\n\n       No exponents\n\n"
                       "     Y Mean, MSE, and SIC:     0.500000        0.100000        -2.00000    \n\n\n"
                       "  Hiddens  1:       MSE =   0.400000E-01      SIC =   -3.00000    \n\n");
  const ProcessRun r = runProcess(dir, plot, {"plain.out"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(isPng(dir.get("plain-criteria.png")));
  EXPECT_FALSE(dir.has("plain-exponents.png"));
}

}  // namespace
}  // namespace tarno::test
