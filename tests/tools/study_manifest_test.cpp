// The manifest reader of tarno-study collect: quoted fields read back as
// init writes them, and every malformed manifest refused naming file and line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "study_manifest.h"
#include "support/scratch.h"

namespace tarno::test {
namespace {

const std::string header = "run,series,lags,seed,hmin,hmax,exponents,ntobs,first,last,prep_options,source\n";

TEST(StudyManifest, ReadsEveryFieldAndQuotedSourcesWithCommasAndQuotes) {
  ScratchDir dir;
  dir.put("m.csv", header +
                       "a-l2-s7,a,2,7,1,3,1,498,3,500,--log --diff,/data/a.txt\r\n"
                       "b-l1-s1,b,1,1,0,0,0,1,2,2,,\"/data/x,\"\"y\"\".txt\"\n");
  std::vector<study::ManifestRun> runs;
  std::string why;
  ASSERT_TRUE(study::readManifest(dir.path("m.csv"), runs, why)) << why;
  ASSERT_EQ(runs.size(), 2u);
  const study::ManifestRun& a = runs[0];
  EXPECT_EQ(a.run, "a-l2-s7");
  EXPECT_EQ(a.series, "a");
  EXPECT_EQ(a.lags, 2);
  EXPECT_EQ(a.seed, 7);
  EXPECT_EQ(a.hmin, 1);
  EXPECT_EQ(a.hmax, 3);
  EXPECT_TRUE(a.exponents);
  EXPECT_EQ(a.ntobs, 498);
  EXPECT_EQ(a.first, 3);
  EXPECT_EQ(a.last, 500);
  EXPECT_EQ(a.prepOptions, "--log --diff");
  EXPECT_EQ(a.source, "/data/a.txt");
  EXPECT_EQ(a.line, 2);
  EXPECT_FALSE(runs[1].exponents);
  EXPECT_EQ(runs[1].prepOptions, "");
  EXPECT_EQ(runs[1].source, "/data/x,\"y\".txt");
}

TEST(StudyManifest, SurrogateColumnsNameTheOriginalAndTheSeed) {
  const std::string wide = "run,series,lags,seed,hmin,hmax,exponents,ntobs,first,last,prep_options,source,original,"
                           "surrogate_seed\n";
  ScratchDir dir;
  dir.put("m.csv", wide +
                       "a-l1-s1,a,1,1,1,2,1,10,2,11,--diff,/a.txt,,\n"
                       "a~1-l1-s1,a~1,1,1,1,2,1,10,2,11,--diff --surrogate 77,/a.txt,a,77\n");
  std::vector<study::ManifestRun> runs;
  std::string why;
  ASSERT_TRUE(study::readManifest(dir.path("m.csv"), runs, why)) << why;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].original, "");
  EXPECT_EQ(runs[0].surrogateSeed, 0);
  EXPECT_EQ(runs[1].original, "a");
  EXPECT_EQ(runs[1].surrogateSeed, 77);

  const struct {
    std::string text, why;
  } bad[] = {
      {wide + "a~1-l1-s1,a~1,1,1,1,2,1,10,2,11,,/a.txt,b,77\n",
       "line 2: the surrogate a~1 is of b, which is not a series of the study"},
      {wide + "a-l1-s1,a,1,1,1,2,1,10,2,11,,/a.txt,,\na~1-l1-s1,a~1,1,1,1,2,1,10,2,11,,/a.txt,a,0\n",
       "line 3: surrogate \"a\", \"0\" is not a series and a seed"},
      {wide + "a-l1-s1,a,1,1,1,2,1,10,2,11,,/a.txt\n", "line 2: 12 fields where a manifest line has 14"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.why);
    dir.put("m.csv", c.text);
    EXPECT_FALSE(study::readManifest(dir.path("m.csv"), runs, why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(StudyManifest, RefusesMalformedManifestsNamingTheFileAndTheLine) {
  const std::string good = "a-l1-s1,a,1,1,1,2,0,10,2,11,,/a.txt\n";
  struct Case {
    std::string text, why;
  };
  const Case cases[] = {
      {"", "m.csv is empty"},
      {"run,series\n", "line 1: 2 fields where a manifest line has 12"},
      {"run,series,lags,seed,hmin,hmax,exponents,ntobs,first,last,prep,source\n", "line 1: column 11 is \"prep\""},
      {header + "a-l1-s1,a,1,1,1,2,0,10,2,11,/a.txt\n", "line 2: 11 fields"},
      {header + "a-l1-s1,a,0,1,1,2,0,10,2,11,,/a.txt\n", "line 2: lags \"0\" is not a number of 1..20"},
      {header + "a-l1-s1,a,1,x,1,2,0,10,2,11,,/a.txt\n", "line 2: seed \"x\" is not a seed"},
      {header + "a-l1-s1,a,1,1,1,2,2,10,2,11,,/a.txt\n", "line 2: exponents \"2\" is not 0 or 1"},
      {header + "a-l1-s1,a,1,1,1,2,0,7001,2,11,,/a.txt\n", "line 2: ntobs \"7001\""},
      {header + "a-l1-s1,a,1,1,1,2,0,10,12,11,,/a.txt\n", "line 2: first and last targets \"12\", \"11\""},
      {header + "../x,a,1,1,1,2,0,10,2,11,,/a.txt\n", "line 2: \"../x\" is not a run name"},
      {header + good + good, "line 3: the run a-l1-s1 is listed twice"},
      {header + "a-l1-s1,a,1,1,1,2,0,10,2,11,,\"/a.txt\n", "line 2: a quoted field is not closed"},
      {header + "a-l1-s1,a,1,1,1,2,0,10,2,11,,/a\"b.txt\n", "line 2: a quoted field is not closed"},
      {header + std::string("a-l1-s1,a,1,1\0,1,2,0,10,2,11,,/a.txt\n", 36), "line 2: a NUL byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScratchDir dir;
    dir.put("m.csv", c.text);
    std::vector<study::ManifestRun> runs;
    std::string why;
    EXPECT_FALSE(study::readManifest(dir.path("m.csv"), runs, why));
    EXPECT_EQ(why.find(dir.path("m.csv")), 0u) << why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  std::vector<study::ManifestRun> runs;
  std::string why;
  EXPECT_FALSE(study::readManifest("/nonexistent/m.csv", runs, why));
  EXPECT_EQ(why, "cannot read /nonexistent/m.csv");
}

}  // namespace
}  // namespace tarno::test
