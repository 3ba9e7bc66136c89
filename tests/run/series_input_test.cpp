// Reading the data file: where each number of an observation goes, observations
// over several lines, ignored trailing numbers, line ends, and the early end.
#include "run/series_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/run_stop.h"
#include "support/console.h"
#include "support/files.h"
#include "support/scratch.h"

namespace tarno {
namespace {

using test::readFile;
using test::redirectConsole;
using test::WorkDir;
using test::writeFile;

RunSettings dataSettings(int32_t ntobs, int32_t nlag) {
  RunSettings s{};
  std::fill_n(s.datafile, namelen, ' ');
  std::copy_n("series.dat", 10, s.datafile);
  s.ntobs = ntobs;
  s.nlag = nlag;
  return s;
}

// Input m (0 the constant) of observation t, both 0-based.
double zat(const SeriesData& d, int m, int t) { return d.z[m * maxobs + t]; }

// Reads text as the data file into ser with the counts given; column 0 of z
// is marked beforehand to show that the reader leaves it alone.
void readSeries(const std::string& text, int32_t ntobs, int32_t nlag) {
  writeFile("series.dat", text);
  std::fill_n(ser.z, maxobs, -7.0);
  RDSER(dataSettings(ntobs, nlag), ser);
}

TEST(SeriesInput, ObservationLayoutsReadAlike) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"one line each", "1990 0.5 0.4 0.3\n1991 0.6 0.5 0.4\n"},
      {"first observation over two lines", "1990 0.5\n0.4 0.3\n1991 0.6 0.5 0.4\n"},
      {"trailing numbers ignored", "1990 0.5 0.4 0.3 9.9\n1991 0.6 0.5 0.4 abc\n"},
      {"empty lines skipped", "\n1990\n\n0.5 0.4\n   \n0.3\n1991 0.6 0.5 0.4\n"},
      {"commas and tabs", "1990,0.5,0.4,0.3\n1991\t0.6 , 0.5\t0.4\n"},
      {"large leading number", "19900131 0.5 0.4 0.3\n-1.0E30 0.6 0.5 0.4\n"},
      {"Windows line ends", "1990 0.5 0.4 0.3\r\n1991 0.6 0.5 0.4\r\n"},
      {"no line end at the end", "1990 0.5 0.4 0.3\n1991 0.6 0.5 0.4"},
      {"lines after the last observation", "1990 0.5 0.4 0.3\n1991 0.6 0.5 0.4\nnot data\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    readSeries(c.text, 2, 2);
    EXPECT_EQ(ser.ntobs, 2);
    EXPECT_EQ(ser.y[0], 0.5);
    EXPECT_EQ(zat(ser, 1, 0), 0.4);
    EXPECT_EQ(zat(ser, 2, 0), 0.3);
    EXPECT_EQ(ser.y[1], 0.6);
    EXPECT_EQ(zat(ser, 1, 1), 0.5);
    EXPECT_EQ(zat(ser, 2, 1), 0.4);
    EXPECT_EQ(zat(ser, 0, 0), -7.0);
    EXPECT_EQ(zat(ser, 0, 1), -7.0);
  }
}

TEST(SeriesInput, EveryLagCountFillsItsColumns) {
  for (int32_t nlag : {1, 7, 20}) {
    SCOPED_TRACE(nlag);
    WorkDir dir;
    // Observation t: index, target 100 t, lag m = 100 t + m.
    std::string text;
    for (int t = 1; t <= 3; ++t) {
      text += std::to_string(t) + " " + std::to_string(100 * t);
      for (int m = 1; m <= nlag; ++m) text += " " + std::to_string(100 * t + m);
      text += "\n";
    }
    readSeries(text, 3, nlag);
    for (int t = 0; t < 3; ++t) {
      EXPECT_EQ(ser.y[t], 100.0 * (t + 1));
      for (int m = 1; m <= nlag; ++m) EXPECT_EQ(zat(ser, m, t), 100.0 * (t + 1) + m) << "t " << t << " m " << m;
    }
  }
}

TEST(SeriesInput, FewerObservationsThanCountedStop) {
  WorkDir dir;
  EXPECT_EXIT(
      {
        redirectConsole("console.txt");
        readSeries("1 0.5 0.4\n2 0.6 0.5\n3 0.7\n", 3, 1);
      },
      testing::ExitedWithCode(exitStop), "");
  EXPECT_EQ(readFile("console.txt"), "  End of file encountered! Check data file.\n");
}

TEST(SeriesInput, ValuesThatAreNoFiniteNumberStopNamingTheLine) {
  const struct {
    const char* text;
    const char* console;
  } cases[] = {
      {"1 0.5 0.4\n2 nan 0.5\n",
       "  Input error in file series.dat, line 2: \"nan\" is not a finite number\n"},
      {"1 0.5 0.4\n2 0.6 -Infinity\n",
       "  Input error in file series.dat, line 2: \"-Infinity\" is not a finite number\n"},
      {"1 0.5 1.0E999\n",
       "  Input error in file series.dat, line 1: \"1.0E999\" is out of range\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WorkDir dir;
    EXPECT_EXIT(
        {
          redirectConsole("console.txt");
          readSeries(c.text, 2, 1);
        },
        testing::ExitedWithCode(exitFileError), "");
    EXPECT_EQ(readFile("console.txt"), c.console);
  }
}

}  // namespace
}  // namespace tarno
