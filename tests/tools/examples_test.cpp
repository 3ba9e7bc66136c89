// The shipped examples are what their documented commands make: each series
// is the generator's output, and each data and control file is what the
// example's prepare script makes from the series.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace tarno::tooltest {
namespace {

const std::string examples = EXAMPLES_DIR;

std::string fileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  EXPECT_TRUE(f.good()) << "cannot read " << path;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

const char* const exampleNames[] = {"henon", "logistic", "ar2"};

TEST(Examples, SeriesAreTheGeneratorsOutput) {
  for (const char* name : exampleNames) {
    SCOPED_TRACE(name);
    Scratch dir;
    const ToolRun r = runTool(dir, EXAMPLE_SERIES, {name});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, fileBytes(examples + "/" + name + "/" + name + ".series"));
  }
}

TEST(Examples, DataAndControlFilesAreWhatPrepareMakes) {
  for (const std::string name : exampleNames) {
    SCOPED_TRACE(name);
    const std::string src = examples + "/" + name + "/";
    Scratch dir;
    dir.put("prepare", fileBytes(src + "prepare"));
    dir.put(name + ".series", fileBytes(src + name + ".series"));
    const ToolRun r = runTool(dir, "/bin/sh", {"prepare"}, {{"TARNO_PREP", TARNO_PREP}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.get(name + ".dat"), fileBytes(src + name + ".dat"));
    EXPECT_EQ(dir.get(name + ".ctl"), fileBytes(src + name + ".ctl"));
  }
}

TEST(Examples, ControlFilesAskForExponentsOverASmallRange) {
  for (const std::string name : exampleNames) {
    SCOPED_TRACE(name);
    const std::vector<std::string> ctl = linesOf(fileBytes(examples + "/" + name + "/" + name + ".ctl"));
    ASSERT_EQ(ctl.size(), 32u);
    EXPECT_EQ(ctl[3], name + ".dat");  // the data file beside it, by its bare name
    EXPECT_EQ(ctl[13], "1");           // exponents on
    const std::vector<std::string> data = linesOf(fileBytes(examples + "/" + name + "/" + name + ".dat"));
    EXPECT_EQ(ctl[7], std::to_string(data.size()));  // every observation of the data file
    int hmin = 0, hmax = 0;
    std::istringstream(ctl[11]) >> hmin >> hmax;
    EXPECT_EQ(hmin, 1);
    EXPECT_LE(hmax, 5);
  }
}

}  // namespace
}  // namespace tarno::tooltest
