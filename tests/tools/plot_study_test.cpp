// tarno-plot --study on a hand-made study with surrogates: the values it reads
// through collect, and one picture per series, never overwritten.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report_fixture.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarno::test {
namespace {

const std::string plot = TARNO_PLOT;

// A study folder of series x and its surrogates x~1..x~3, one lag, one hidden
// unit, one seed: x's network has lambda 0.2, x~1's -0.1 and x~2's 0.3; x~3's
// network is worse than its baseline, which is chosen and ranks lowest. So x
// ranks 2 of 4, p = 0.5.
void handMadeStudy(const ScratchDir& dir) {
  const struct {
    std::string name, original, seed, lambda, sic;
  } runs[] = {{"x", "", "", "0.2", "  -3.00000    "},
              {"x~1", "x", "11", "-0.1", "  -3.00000    "},
              {"x~2", "x", "12", "0.3", "  -3.00000    "},
              {"x~3", "x", "13", "0.5", "   1.00000    "}};
  std::string manifest =
      "run,series,lags,seed,hmin,hmax,exponents,ntobs,first,last,prep_options,source,original,surrogate_seed\n";
  for (const auto& r : runs) {
    const std::string run = r.name + "-l1-s1";
    manifest += run + "," + r.name + ",1,1,1,1,1,100,2,101," +
                (r.seed.empty() ? std::string() : "--surrogate " + r.seed) + ",/data/x.txt," + r.original + "," +
                r.seed + "\n";
    std::filesystem::create_directories(dir.path("st/runs/" + run + "/done"));
    const double l = std::stod(r.lambda);
    dir.put("st/runs/" + run + "/done/run.out",
            fixtureReport(100, 1, 1, 1, "  0.500000    ", "  -0.500000   ",
                          {{1, "  0.100000    ", r.sic, {{fixed17(l), fixed17(0.01), fixed17(0.01), fixed17(0.01)}}}}));
  }
  dir.put("st/manifest.csv", manifest);
}

TEST(PlotStudy, PrintsTheSeriesAndItsSurrogatesAsCollectRanksThem) {
  ScratchDir dir;
  handMadeStudy(dir);
  const ProcessRun r = runProcess(dir, plot, {"--study", "st", "--print"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(splitLines(r.out), (std::vector<std::string>{"series x rank 2 of 4 p 0.5", "original x 0.2",
                                                         "surrogate x 1 -0.1", "surrogate x 2 0.3",
                                                         "surrogate x 3 -Inf"}));
}

TEST(PlotStudy, OnePicturePerSeriesNeverOverwritten) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) GTEST_SKIP() << "gnuplot is not installed";
  ScratchDir dir;
  handMadeStudy(dir);
  ProcessRun r = runProcess(dir, plot, {"--study", "st", "--out", "pics"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "tarno-plot: wrote pics/x-surrogates.png\n");
  const std::string png = dir.get("pics/x-surrogates.png");
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  r = runProcess(dir, plot, {"--study", "st", "--out", "pics"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("pics/x-surrogates.png already exists; it is left untouched (skipped)"), std::string::npos);
  EXPECT_EQ(dir.get("pics/x-surrogates.png"), png);
}

TEST(PlotStudy, AStudyWithoutSurrogatesIsRefused) {
  ScratchDir dir;
  handMadeStudy(dir);
  // The same runs without the surrogate columns: four series of their own.
  std::string m = dir.get("st/manifest.csv");
  std::string plain;
  for (const std::string& line : splitLines(m)) {
    size_t cut = line.rfind(',');
    cut = line.rfind(',', cut - 1);
    plain += line.substr(0, cut) + "\n";
  }
  dir.put("st/manifest.csv", plain);
  const ProcessRun r = runProcess(dir, plot, {"--study", "st", "--print"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the study has no surrogates"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tarno::test
