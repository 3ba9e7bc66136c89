// Reading the control file: values, cut and padded text fields, the value-line
// rules, the exponent switch turning scaling off, line ends, and early ends.
#include "run/control_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_stop.h"
#include "support/console.h"
#include "support/files.h"
#include "support/scratch.h"

namespace tarno {
namespace {

using test::ConsoleCapture;
using test::readFile;
using test::redirectConsole;
using test::sp;
using test::WorkDir;
using test::writeFile;

// A control file with a distinct value on every value line.
std::vector<std::string> baseLines() {
  return {
      "Run title",                      // 1
      "Sunspot numbers, yearly",        // 2
      "Data file",                      // 3
      "sun.dat",                        // 4
      "Report file",                    // 5
      "sun.out",                        // 6
      "Observations",                   // 7
      "280",                            // 8
      "Lagged inputs",                  // 9
      "3",                              // 10
      "Hidden units from, to",          // 11
      "2 5",                            // 12
      "Lyapunov exponents",             // 13
      "0",                              // 14
      "Scaling",                        // 15
      "2",                              // 16
      "Seed and tries",                 // 17
      "4711 50",                        // 18
      "Iterations and tolerance",       // 19
      "100 1.0E-6",                     // 20
      "Parameter file wanted",          // 21
      "1",                              // 22
      "Parameter file",                 // 23
      "sun.par",                        // 24
      "Fitted values wanted",           // 25
      "0",                              // 26
      "Fitted values file",             // 27
      "sun.fit",                        // 28
      "Derivatives wanted",             // 29
      "1",                              // 30
      "Derivatives file",               // 31
      "sun.der",                        // 32
  };
}

std::string join(const std::vector<std::string>& lines, const char* end = "\n") {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

// A field of the settings as a string of its full length.
template <size_t n>
std::string field(const char (&f)[n]) {
  // The length comes from the array type, so trailing blanks stay in the string and no terminating
  // zero is looked for. A comparison with a padded text thus checks the declared length of the
  // field too.
  return std::string(f, n);
}

// s must not be longer than n: the subtraction is unsigned and would wrap to a huge count.
std::string padded(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }

// The caller must hold a WorkDir, since run.ctl is written under a relative name.
RunSettings readControl(const std::string& text) {
  writeFile("run.ctl", text);
  char name[namelen];
  // RDCTL takes the name with its length, padded with blanks and without a terminating zero;
  // padName has exactly namelen characters, so the copy fills the array.
  std::string padName = padded("run.ctl", namelen);
  std::copy(padName.begin(), padName.end(), name);
  RunSettings s{};
  RDCTL(name, namelen, s);
  return s;
}

TEST(ControlFile, ReadsEveryValueWithTheTwoPrompts) {
  WorkDir dir;
  ConsoleCapture console;
  RunSettings s = readControl(join(baseLines()));

  EXPECT_EQ(field(s.title), padded("Sunspot numbers, yearly", 80));
  EXPECT_EQ(field(s.datafile), padded("sun.dat", 40));
  EXPECT_EQ(field(s.outfile), padded("sun.out", 40));
  EXPECT_EQ(s.ntobs, 280);
  EXPECT_EQ(s.nlag, 3);
  EXPECT_EQ(s.hmin, 2);
  EXPECT_EQ(s.hmax, 5);
  EXPECT_EQ(s.lesw, 0);
  EXPECT_EQ(s.iscale, 2);
  EXPECT_EQ(s.iseed, 4711);
  EXPECT_EQ(s.NTRY, 50);
  EXPECT_EQ(s.maxit, 100);
  // Read as a 4-byte real: the float nearest 1.0E-6, not the double.
  EXPECT_EQ(s.tol, 1.0E-6f);
  // Widening a float is exact, so the rounding stays visible: 1.0E-6 has no finite binary form,
  // and its nearest float and nearest double differ.
  EXPECT_NE(double(s.tol), 1.0E-6);
  EXPECT_EQ(s.parsw, 1);
  EXPECT_EQ(field(s.parfile), padded("sun.par", 40));
  EXPECT_EQ(s.fitsw, 0);
  EXPECT_EQ(field(s.fitfile), padded("sun.fit", 40));
  EXPECT_EQ(s.dersw, 1);
  EXPECT_EQ(field(s.derfile), padded("sun.der", 40));

  // The whole text is compared, so the two prompts must come once each, in this order, with
  // nothing printed around them.
  EXPECT_EQ(console.text(), "  title:\n  minimum and maximum # of hiddens:\n");
}

TEST(ControlFile, TextFieldsAreCutOrPadded) {
  WorkDir dir;
  ConsoleCapture console;
  std::vector<std::string> lines = baseLines();
  // Cut to 80 characters this leaves the 70 T and the first 10 u, so the start of the line is what
  // must be kept.
  const std::string longTitle = std::string(70, 'T') + std::string(30, 'u');  // 100 characters
  const std::string longName = std::string(40, 'd') + "0123456789";          // 50 characters
  lines[1] = longTitle;
  lines[3] = longName;
  // An empty line still counts as the value line of its field and gives 40 blanks; it is not
  // skipped in search of a name.
  lines[5] = "";
  lines[0] = std::string(200, '#');  // a long descriptive line is skipped whole
  RunSettings s = readControl(join(lines));

  EXPECT_EQ(field(s.title), longTitle.substr(0, 80));
  EXPECT_EQ(field(s.datafile), std::string(40, 'd'));
  EXPECT_EQ(field(s.outfile), sp(40));
  EXPECT_EQ(s.ntobs, 280);
}

TEST(ControlFile, ValueLinesTakeSeparatorsAndIgnoreTrailingValues) {
  // In "2 5 9" the 9 must go with the rest of its line; carried over, it would be taken as the
  // next value and fail the lesw check. The row "-1 0" shows that a negative count is read as it
  // stands; refusing it is left to CHKCAP.
  const struct {
    const char* line12;
    int32_t hmin, hmax;
  } cases[] = {
      {"2 5", 2, 5}, {"2,5", 2, 5}, {"2 5 9", 2, 5}, {"  2 ,  5", 2, 5}, {"2\t5", 2, 5}, {"-1 0", -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line12);
    WorkDir dir;
    ConsoleCapture console;
    std::vector<std::string> lines = baseLines();
    lines[11] = c.line12;
    RunSettings s = readControl(join(lines));
    EXPECT_EQ(s.hmin, c.hmin);
    EXPECT_EQ(s.hmax, c.hmax);
    EXPECT_EQ(s.lesw, 0);  // the next rows stay in step
    EXPECT_EQ(s.iscale, 2);
    EXPECT_EQ(field(s.derfile), padded("sun.der", 40));
  }
}

TEST(ControlFile, ExponentSwitchTurnsScalingOff) {
  // Only lesw == 1 clears iscale: {1, 2} gives 0, while {2, 2} keeps 2 and {-1, 1} keeps 1, so a
  // nonzero switch is not enough.
  const struct {
    int32_t lesw, iscale, expected;
  } cases[] = {{1, 2, 0}, {1, 3, 0}, {1, 0, 0}, {2, 2, 2}, {0, 3, 3}, {-1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "lesw " << c.lesw << " iscale " << c.iscale);
    WorkDir dir;
    ConsoleCapture console;
    std::vector<std::string> lines = baseLines();
    lines[13] = std::to_string(c.lesw);
    lines[15] = std::to_string(c.iscale);
    RunSettings s = readControl(join(lines));
    EXPECT_EQ(s.lesw, c.lesw);
    EXPECT_EQ(s.iscale, c.expected);
  }
}

TEST(ControlFile, NamesOfSwitchedOffFilesMayBeEmpty) {
  WorkDir dir;
  ConsoleCapture console;
  std::vector<std::string> lines = baseLines();
  lines[21] = "0";
  lines[23] = "";
  RunSettings s = readControl(join(lines));
  EXPECT_EQ(s.parsw, 0);
  EXPECT_EQ(field(s.parfile), sp(40));
  EXPECT_EQ(field(s.fitfile), padded("sun.fit", 40));
}

TEST(ControlFile, WindowsLineEndsReadAsPlainOnes) {
  WorkDir dir;
  ConsoleCapture console;
  RunSettings plain = readControl(join(baseLines()));
  // A carriage return left on a line would stand in the text field where the first padding blank
  // belongs, right after sun.dat for example.
  RunSettings crlf = readControl(join(baseLines(), "\r\n"));
  EXPECT_EQ(field(crlf.title), field(plain.title));
  EXPECT_EQ(field(crlf.datafile), field(plain.datafile));
  EXPECT_EQ(field(crlf.outfile), field(plain.outfile));
  EXPECT_EQ(field(crlf.parfile), field(plain.parfile));
  EXPECT_EQ(field(crlf.fitfile), field(plain.fitfile));
  EXPECT_EQ(field(crlf.derfile), field(plain.derfile));
  EXPECT_EQ(crlf.tol, plain.tol);
  EXPECT_EQ(crlf.dersw, plain.dersw);
  // Checked against the known text as well, since two equally wrong reads would agree with each
  // other.
  EXPECT_EQ(field(crlf.derfile), padded("sun.der", 40));
}

TEST(ControlFile, LinesAfterTheLastAreNotRead) {
  WorkDir dir;
  ConsoleCapture console;
  RunSettings s = readControl(join(baseLines()) + "not a control line\n\x01\x02\n");
  EXPECT_EQ(field(s.derfile), padded("sun.der", 40));
}

// The stops below end the process: each runs in a death test whose console
// goes to a file that the test then reads.

// Reads the control file made of lines, which must end the run with a file
// error, and returns what the console showed.
std::string consoleOfStop(const std::vector<std::string>& lines) {
  // The empty pattern accepts whatever the child writes to standard error, so the message is
  // judged by console.txt alone. If readControl returned instead of ending the process, the check
  // would fail.
  EXPECT_EXIT(
      {
        redirectConsole("console.txt");
        readControl(join(lines));
      },
      testing::ExitedWithCode(exitFileError), "");
  return readFile("console.txt");
}

TEST(ControlFileStops, EndBeforeTheLastLine) {
  WorkDir dir;
  std::vector<std::string> lines = baseLines();
  lines.resize(31);
  EXPECT_EQ(consoleOfStop(lines),
            "  title:\n  minimum and maximum # of hiddens:\n"
            "  End-of-file error in file run.ctl after line 31\n");
}

TEST(ControlFileStops, ValueLineWithTooFewValuesPutsLaterLinesOutOfStep) {
  WorkDir dir;
  std::vector<std::string> lines = baseLines();
  lines[11] = "2";  // hmax is taken from line 13, a descriptive line
  EXPECT_EQ(consoleOfStop(lines),
            "  title:\n  minimum and maximum # of hiddens:\n"
            "  Input error in file run.ctl, line 13: \"Lyapunov\" is not an integer\n");
}

TEST(ControlFileStops, MissingFileIsNamed) {
  WorkDir dir;
  EXPECT_EXIT(
      {
        redirectConsole("console.txt");
        char name[namelen];
        std::string padName = padded("absent.ctl", namelen);
        std::copy(padName.begin(), padName.end(), name);
        RunSettings s{};
        RDCTL(name, namelen, s);
      },
      testing::ExitedWithCode(exitFileError), "");
  // No prompt comes first, because opening fails before anything is read, and the name is shown
  // without its padding.
  EXPECT_EQ(readFile("console.txt"),
            "  File error: cannot open input file absent.ctl: No such file or directory\n");
}

}  // namespace
}  // namespace tarno
