// tarno-prep on good and bad series files: plain and delimited input, header
// lines, CRLF, values that are refused with the line named, counts out of range.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarno::test {
namespace {

const std::string prep = TARNO_PREP;

struct InputCase {
  const char* name;
  std::string series;              // content of the file s.txt
  std::vector<std::string> args;   // options before "s.txt d.dat"
  int status;
  std::string data;                // the data file written, when status is 0
  std::string message;             // a part of the standard error, when status is not 0
};

// Every expected data file below is derived by hand: line "t x(t) x(t-1) ..".
const InputCase inputCases[] = {
    {"plain column", "1\n2\n3\n4\n", {"--lags", "1"}, 0, "2 2 1\n3 3 2\n4 4 3\n", ""},
    {"plain column with a header line", "value\n1.5\n-2\n3\n", {"--lags", "1", "--header"}, 0,
     "2 -2 1.5\n3 3 -2\n", ""},
    {"comments and empty lines skipped", "# made by hand\n\n1\n   \n2\n# note\n3\n", {"-l", "2"}, 0,
     "3 3 2 1\n", ""},
    {"CRLF line ends", "1\r\n2\r\n3\r\n", {"--lags", "1"}, 0, "2 2 1\n3 3 2\n", ""},
    {"blanks around values, signs and exponents", "  +1.0  \n\t-2.5E+2\n.5\n7.\n", {"--lags", "1"}, 0,
     "2 -250 1\n3 0.5 -250\n4 7 0.5\n", ""},
    {"CSV column by name", "date,close\n2001,10\n2002,20.5\n2003,30\n", {"--lags", "1", "--column", "close"}, 0,
     "2 20.5 10\n3 30 20.5\n", ""},
    {"CSV column by position after a header", "date,close\n2001,10\n2002,20.5\n2003,30\n",
     {"--lags", "1", "-c", "2", "--header"}, 0, "2 20.5 10\n3 30 20.5\n", ""},
    {"CSV column by position, no header", "1,10\n2,20\n3,30\n", {"--lags", "1", "-c", "2"}, 0,
     "2 20 10\n3 30 20\n", ""},
    {"CSV with CRLF and a byte-order mark", "\xEF\xBB\xBFt,y\r\n1,4\r\n2,5\r\n", {"--lags", "1", "-c", "y"}, 0,
     "2 5 4\n", ""},
    {"quoted fields holding the separator", "\"a;b\";x\n\"1;2\";5\n3;\"6\"\n",
     {"--lags", "1", "--sep", ";", "-c", "x"}, 0, "2 6 5\n", ""},
    {"blank-separated columns", "  1   10\n2\t 20\n3 30\n", {"--lags", "1", "--sep", "blank", "-c", "2"}, 0,
     "2 20 10\n3 30 20\n", ""},
    {"last values kept", "5\n6\n7\n8\n9\n", {"--lags", "1", "--last", "3"}, 0, "4 8 7\n5 9 8\n", ""},

    {"non-numeric line named", "1\n2\nabc\n4\n", {"--lags", "1"}, 1, "",
     "s.txt, line 3: \"abc\" is not a number"},
    {"header without --header", "value\n1\n2\n", {"--lags", "1"}, 1, "",
     "s.txt, line 1: \"value\" is not a number (if this line names the columns, add --header)"},
    {"several values without --column", "1,2\n3,4\n", {"--lags", "1"}, 1, "",
     "line 1: \"1,2\" is not a number (the line holds several values: choose one with --column)"},
    {"NaN", "1\n2\nNaN\n", {"--lags", "1"}, 1, "", "s.txt, line 3: \"NaN\" is not a finite number"},
    {"infinity", "1\n-inf\n3\n", {"--lags", "1"}, 1, "", "s.txt, line 2: \"-inf\" is not a finite number"},
    {"beyond the largest double", "1\n2e308\n", {"--lags", "1"}, 1, "", "s.txt, line 2: \"2e308\" is out of range"},
    {"hexadecimal float", "1\n0x1p3\n", {"--lags", "1"}, 1, "", "line 2: \"0x1p3\" is not a number"},
    {"two numbers on a line", "1\n2 3\n", {"--lags", "1"}, 1, "", "line 2: \"2 3\" is not a number"},
    {"binary bytes shown as ?", std::string("1\n2\x01\xff\n", 6), {"--lags", "1"}, 1, "",
     "line 2: \"2??\" is not a number"},
    {"CSV column missing on a line", "a,b\n1,2\n3\n", {"--lags", "1", "-c", "b"}, 1, "",
     "s.txt, line 3: column 2 is missing (the line holds 1 value)"},
    {"CSV value empty", "a,b\n1,2\n3,\n", {"--lags", "1", "-c", "b"}, 1, "",
     "s.txt, line 3: the value of column 2 is empty"},
    {"unknown column name", "a,b\n1,2\n", {"--lags", "1", "-c", "close"}, 1, "",
     "no column named \"close\"; the header line names: a, b"},
    {"column position zero", "1,2\n", {"--lags", "1", "-c", "0"}, 1, "", "option --column"},
    {"too few values for the lags", "1\n2\n", {"--lags", "2"}, 1, "", "too few values"},
    {"only a header", "value\n", {"--lags", "1", "--header"}, 1, "", "too few values"},
    {"lags out of range", "1\n2\n", {"--lags", "21"}, 1, "", "option --lags: 21 is out of range 1..20"},
    {"lags missing", "1\n2\n", {}, 1, "", "give --lags N"},
    {"unknown option", "1\n2\n", {"--lags", "1", "--bogus"}, 1, "", "unknown option --bogus"},
};

TEST(PrepInput, TableOfSeriesFiles) {
  for (const InputCase& c : inputCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.put("s.txt", c.series);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"s.txt", "d.dat"});
    const ProcessRun r = runProcess(dir, prep, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(dir.get("d.dat"), c.data);
    } else {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_FALSE(dir.has("d.dat")) << "a refused series must leave no data file";
    }
  }
}

// A series of n values 1..n, one per line.
std::string countingSeries(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + "\n";
  return s;
}

TEST(PrepInput, SevenThousandObservationsAtMost) {
  ScratchDir dir;
  dir.put("s.txt", countingSeries(7002));
  // 7002 values with one lag are 7001 observations: refused, with the cure named.
  const ProcessRun over = runProcess(dir, prep, {"--lags", "1", "s.txt", "d.dat"});
  EXPECT_EQ(over.status, 1);
  EXPECT_NE(over.err.find("7001 observations"), std::string::npos) << over.err;
  EXPECT_NE(over.err.find("at most 7000"), std::string::npos) << over.err;
  EXPECT_NE(over.err.find("--last 7001"), std::string::npos) << over.err;
  EXPECT_NE(over.err.find("tail -n 7001"), std::string::npos) << over.err;
  EXPECT_FALSE(dir.has("d.dat"));

  // The cure it names: the last 7001 values give exactly 7000 observations,
  // targets 3..7002 with their lags.
  const ProcessRun cut = runProcess(dir, prep, {"--lags", "1", "--last", "7001", "s.txt", "d.dat"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  const std::vector<std::string> lines = splitLines(dir.get("d.dat"));
  ASSERT_EQ(lines.size(), 7000u);
  EXPECT_EQ(lines.front(), "3 3 2");
  EXPECT_EQ(lines.back(), "7002 7002 7001");
}

TEST(PrepInput, NumbersReadBackExactly) {
  // Values that need all 17 digits, the extremes that tarno reads (1e18 and
  // the double below it), the smallest normal double, a subnormal.
  const std::vector<std::string> texts = {"0.1", "0.33333333333333331", "123456789.123456789",
                                          "-1e18", "9.99999999999999872e17", "4.9406564584124654e-324",
                                          "2.2250738585072014e-308", "-0"};
  std::string series;
  for (const std::string& t : texts) series += t + "\n";
  ScratchDir dir;
  dir.put("s.txt", series);
  const ProcessRun r = runProcess(dir, prep, {"--lags", "1", "s.txt", "d.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = splitLines(dir.get("d.dat"));
  ASSERT_EQ(lines.size(), texts.size() - 1);
  for (size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(lines[k]);
    char* end = nullptr;
    const char* p = lines[k].c_str();
    EXPECT_EQ(std::strtol(p, &end, 10), static_cast<long>(k + 2));
    const double target = std::strtod(end, &end);
    const double lag = std::strtod(end, &end);
    EXPECT_EQ(*end, '\0');
    // Compared bit for bit with what the C library reads from the input text.
    const double wantTarget = std::strtod(texts[k + 1].c_str(), nullptr);
    const double wantLag = std::strtod(texts[k].c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&target, &wantTarget, sizeof target), 0);
    EXPECT_EQ(std::memcmp(&lag, &wantLag, sizeof lag), 0);
  }
}

TEST(PrepInput, ExistingFilesAreNeverOverwritten) {
  struct Case {
    const char* name;
    const char* existing;           // the file that is there before
    std::vector<std::string> args;  // the whole command line
  };
  const Case cases[] = {
      {"data file exists", "d.dat", {"--lags", "1", "s.txt", "d.dat"}},
      {"control file exists", "d.ctl", {"--lags", "1", "--control", "d.ctl", "s.txt", "d.dat"}},
      {"data file is the series itself", "s.txt", {"--lags", "1", "s.txt", "s.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.put("s.txt", "1\n2\n3\n");
    if (std::string(c.existing) != "s.txt") dir.put(c.existing, "keep me\n");
    const std::string before = dir.get(c.existing);
    const ProcessRun r = runProcess(dir, prep, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(std::string(c.existing) + " already exists; it is left untouched"), std::string::npos)
        << r.err;
    EXPECT_EQ(dir.get(c.existing), before);
    // Nothing else was made: a refused request leaves no half of its files behind.
    if (std::string(c.existing) != "d.dat") {
      EXPECT_FALSE(dir.has("d.dat"));
    }
  }
}

TEST(PrepInput, MissingSeriesFileIsAFileError) {
  ScratchDir dir;
  const ProcessRun r = runProcess(dir, prep, {"--lags", "1", "none.txt", "d.dat"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot open none.txt: No such file or directory"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.has("d.dat"));
}

}  // namespace
}  // namespace tarno::test
