// The readers: text lines, free-layout values with their separators, "/",
// continuation lines and skipped rests, conversions, and every input error.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "records/record_reader.h"
#include "support/console.h"
#include "support/files.h"
#include "support/memory_writer.h"
#include "support/scratch.h"

namespace tarno {
namespace {

using test::ScratchDir;

// Each call of open rewrites the same in.txt, so a test with several readers finishes with one
// before it opens the next.
class RecordsReader : public testing::Test {
 protected:
  // Opens r on a file in.txt holding content.
  void open(RecordReader& r, const std::string& content) {
    std::string p = dir.path("in.txt");
    test::writeFile(p, content);
    r.open(p.c_str(), int32_t(p.size()));
  }
  ScratchDir dir;
};

using RecordsReaderDeathTest = RecordsReader;

// Reads one line into a field of len characters. The field starts full of '#', so a position that
// readText leaves unset shows up in the comparison instead of passing for a padding blank.
std::string text(RecordReader& r, int32_t len) {
  std::string s(size_t(len), '#');
  EXPECT_EQ(r.readText(s.data(), len), ReadStatus::Ok);
  return s;
}

TEST_F(RecordsReader, TextLines) {
  RecordReader r;
  const std::string line100(100, 'x');
  const std::string line10000 = std::string(9999, 'y') + "z";
  // The lines mix both kinds of line end, an empty line, lines longer than the field that receives
  // them and a last line with no line end. The 'z' closing the 10000-character line shows that its
  // final character arrives too.
  open(r, "first\r\nsecond line that is longer\n\n" + line100 + "\n" + line10000 + "\r\nafter\nlast");
  EXPECT_EQ(text(r, 8), "first   ");
  // Only 10 characters are kept, but the whole line is used up: the next read returns the empty
  // line as blanks, not the rest of this one.
  EXPECT_EQ(text(r, 10), "second lin");
  EXPECT_EQ(text(r, 4), "    ");
  EXPECT_EQ(text(r, 80), line100.substr(0, 80));
  EXPECT_EQ(text(r, 10000), line10000);
  EXPECT_EQ(text(r, 6), "after ");
  EXPECT_EQ(text(r, 4), "last");
  char var[4];
  // The unterminated last line still counted as a line, so End comes only on the read after it.
  EXPECT_EQ(r.readText(var, 4), ReadStatus::End);
}

// Two integers read from the first lines, then one more read that must start
// on the line after them.
TEST_F(RecordsReader, Separators) {
  const struct {
    const char* lines;
    const char* what;
  } cases[] = {
      {"2,5\n7\n", "comma"},
      {"2 5\n7\n", "blank"},
      {"2 , 5\n7\n", "comma with blanks"},
      {"2\t5\n7\n", "tab"},
      {"   2    5   \n7\n", "several blanks"},
      {"2 5 9\n7\n", "rest of the line skipped"},
      {"2\r\n5\r\n7\r\n", "carriage returns before the line ends"},
      {"\n\n2\n   \n5\n7\n", "empty lines skipped, values on following lines"},
      {"2,\n5\n7\n", "comma at the end of a line"},
      {"+2 5, 8 9\n7\n", "plus sign, rest skipped after a comma"},
  };
  // All cases must yield 2, 5 and then 7. In "2 5 9" the first read is satisfied after 5, and the
  // second read starts on a new line, so it gets 7 and not 9. The -1 start values make a target
  // that was never stored visible.
  for (const auto& c : cases) {
    RecordReader r;
    open(r, c.lines);
    int32_t hmin = -1, hmax = -1, next = -1;
    EXPECT_EQ(r.readFree({&hmin, &hmax}), ReadStatus::Ok) << c.what;
    EXPECT_EQ(r.readFree({&next}), ReadStatus::Ok) << c.what;
    EXPECT_EQ(hmin, 2) << c.what;
    EXPECT_EQ(hmax, 5) << c.what;
    EXPECT_EQ(next, 7) << c.what;
  }
}

TEST_F(RecordsReader, SlashEndsTheRead) {
  RecordReader r;
  // The first read stores 7 and stops at the slash, leaving b and c alone and dropping the 8. The
  // second meets the slash at once and stores nothing. The third stores 4 in b and keeps c at 3.
  // The fourth starts on the line after that and gets 6.
  open(r, "7 / 8\n/ 5\n4,/\n6\n");
  int32_t a = 1, b = 2, c = 3;
  EXPECT_EQ(r.readFree({&a, &b, &c}), ReadStatus::Ok);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(r.readFree({&a, &b}), ReadStatus::Ok);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(r.readFree({&b, &c}), ReadStatus::Ok);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(r.readFree({&c}), ReadStatus::Ok);
  EXPECT_EQ(c, 6);
}

// Observations of a data file: a 4-byte real and three 8-byte reals each,
// spread over lines, with values after the last one needed ignored.
TEST_F(RecordsReader, ObservationsOverSeveralLines) {
  RecordReader r;
  open(r, "1990 0.5\n\n0.4 0.3\n19900131 1.5 1.4 1.3 9.9\n");
  float first = 0;
  double y = 0, z1 = 0, z2 = 0;
  EXPECT_EQ(r.readFree({&first, &y, &z1, &z2}), ReadStatus::Ok);
  EXPECT_EQ(first, 1990.0f);
  EXPECT_EQ(y, 0.5);
  EXPECT_EQ(z1, 0.4);
  EXPECT_EQ(z2, 0.3);
  EXPECT_EQ(r.readFree({&first, &y, &z1, &z2}), ReadStatus::Ok);
  // 19900131 is odd and above 2^24, so a float cannot hold it exactly. The test passes because the
  // literal and the text round to the same neighbour.
  EXPECT_EQ(first, 19900131.0f);
  EXPECT_EQ(y, 1.5);
  EXPECT_EQ(z1, 1.4);
  EXPECT_EQ(z2, 1.3);
  EXPECT_EQ(r.readFree({&first, &y, &z1, &z2}), ReadStatus::End);
}

TEST_F(RecordsReader, EndBeforeAllValues) {
  RecordReader r;
  open(r, "1.5\n\n");
  double a = 0, b = 0;
  EXPECT_EQ(r.readFree({&a, &b}), ReadStatus::End);
  // Values converted before the end was reached stay stored, so after End a caller may find its
  // targets partly filled.
  EXPECT_EQ(a, 1.5);
  RecordReader empty;
  open(empty, "");
  EXPECT_EQ(empty.readFree({&a}), ReadStatus::End);
}

TEST_F(RecordsReader, LongLines) {
  RecordReader r;
  // a value after 10 000 blanks, and a value of 10 000 characters
  const std::string digits = "0." + std::string(9997, '0') + "1";
  // The 2 after the long number shows that the reader finds the end of a 10000-character value and
  // goes on from there.
  open(r, std::string(10000, ' ') + "4.5\n" + digits + " 2\n");
  double a = 0, b = 0;
  EXPECT_EQ(r.readFree({&a}), ReadStatus::Ok);
  EXPECT_EQ(a, 4.5);
  int32_t n = 0;
  EXPECT_EQ(r.readFree({&b, &n}), ReadStatus::Ok);
  EXPECT_EQ(b, 0.0);  // 1e-9998 underflows to zero
  EXPECT_EQ(n, 2);
}

TEST_F(RecordsReader, Conversions) {
  const struct {
    const char* text;
    double value;
  } reals[] = {
      {"1.5D3", 1500.0}, {"1.5d-3", 0.0015}, {"-.5e1", -5.0},   {"1.", 1.0},      {".5", 0.5},
      {"+2", 2.0},       {"1E5", 1.0e5},     {"0.1", 0.1},      {"3", 3.0},       {"1.0e+2", 100.0},
      {"4e-320", 4e-320}, {"1.7976931348623157e308", std::numeric_limits<double>::max()},
  };
  // None of the texts has a line end, so each value is also ended by the end of the file. 4e-320
  // is subnormal and must come back as it is, not as a zero.
  for (const auto& c : reals) {
    RecordReader r;
    open(r, c.text);
    double v = -1;
    EXPECT_EQ(r.readFree({&v}), ReadStatus::Ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }

  // Underflow gives a zero of the value's sign.
  RecordReader tiny;
  // 1e-50 is an ordinary double but lies below the smallest float, so whether a value underflows
  // depends on the type of its target.
  open(tiny, "1e-400 -1e-400 1e-50");
  double pos = -1, neg = 1;
  float f = -1;
  EXPECT_EQ(tiny.readFree({&pos, &neg, &f}), ReadStatus::Ok);
  EXPECT_EQ(pos, 0.0);
  // -0.0 compares equal to 0.0, so the sign has to be checked separately.
  EXPECT_TRUE(std::signbit(neg) && neg == 0.0);
  EXPECT_EQ(f, 0.0f);

  // A 4-byte target is rounded once from the decimal text. The text lies just
  // below the midpoint of two floats; through a double it would round up.
  const float below = std::nextafter(1.0f, 2.0f);
  // Guards the check on a below: if the detour through double gave the same float, a reader that
  // rounds twice would pass unnoticed.
  ASSERT_NE(float(1.00000017881393432617187499), below);
  RecordReader r4;
  open(r4, "1.00000017881393432617187499 3.4028235e38 0.1");
  float a = 0, b = 0, c = 0;
  EXPECT_EQ(r4.readFree({&a, &b, &c}), ReadStatus::Ok);
  EXPECT_EQ(a, below);
  EXPECT_EQ(b, std::numeric_limits<float>::max());
  EXPECT_EQ(c, 0.1f);

  RecordReader ri;
  // The values include both ends of the 32-bit range, and leading zeros do not mean octal: 007 is
  // 7. i5 starts at 1 so that the zero stored for -0 can be seen.
  open(ri, "2147483647 -2147483648 +5 007 -0");
  int32_t i1 = 0, i2 = 0, i3 = 0, i4 = 0, i5 = 1;
  EXPECT_EQ(ri.readFree({&i1, &i2, &i3, &i4, &i5}), ReadStatus::Ok);
  EXPECT_EQ(i1, 2147483647);
  EXPECT_EQ(i2, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(i3, 5);
  EXPECT_EQ(i4, 7);
  EXPECT_EQ(i5, 0);
}

// The messages are regular expressions, hence the escaped dots and stars. The quoted value is cut
// to 40 characters, and bytes that cannot be printed appear as '?'. The string holding a zero byte
// needs its explicit length of 4, or it would end there.
TEST_F(RecordsReaderDeathTest, InputErrors) {
  const struct {
    std::string content;
    FreeTarget::Kind kind;
    int line;
    const char* message;
  } cases[] = {
      {"2147483648", FreeTarget::Kind::Int, 1, "\"2147483648\" is out of range"},
      {"-2147483649", FreeTarget::Kind::Int, 1, "\"-2147483649\" is out of range"},
      {"99999999999999999999999", FreeTarget::Kind::Int, 1, "\"99999999999999999999999\" is out of range"},
      {"1.0", FreeTarget::Kind::Int, 1, "\"1\\.0\" is not an integer"},
      {"12a", FreeTarget::Kind::Int, 1, "\"12a\" is not an integer"},
      {"-", FreeTarget::Kind::Int, 1, "\"-\" is not an integer"},
      {",5", FreeTarget::Kind::Int, 1, "\"\" is not an integer"},
      {"1,,5", FreeTarget::Kind::Real8, 1, "\"\" is not a number"},
      {"abc", FreeTarget::Kind::Real8, 1, "\"abc\" is not a number"},
      {"1e", FreeTarget::Kind::Real8, 1, "\"1e\" is not a number"},
      {"1.5.2", FreeTarget::Kind::Real8, 1, "\"1\\.5\\.2\" is not a number"},
      {"3*1.0", FreeTarget::Kind::Real8, 1, "\"3\\*1\\.0\" is not a number"},
      {"NaN", FreeTarget::Kind::Real8, 1, "\"NaN\" is not a finite number"},
      {"-inf", FreeTarget::Kind::Real4, 1, "\"-inf\" is not a finite number"},
      {"Infinity", FreeTarget::Kind::Real8, 1, "\"Infinity\" is not a finite number"},
      {"1e400", FreeTarget::Kind::Real8, 1, "\"1e400\" is out of range"},
      {"-1.8e308", FreeTarget::Kind::Real8, 1, "\"-1\\.8e308\" is out of range"},
      {"1e39", FreeTarget::Kind::Real4, 1, "\"1e39\" is out of range"},
      {"1D39", FreeTarget::Kind::Real4, 1, "\"1D39\" is out of range"},
      {std::string("\x01\xff\0z", 4), FreeTarget::Kind::Real8, 1, "\"\\?\\?\\?z\" is not a number"},
      {std::string(60, 'x'), FreeTarget::Kind::Real8, 1, "\"x{40}\" is not a number"},
      {"1\n\n2\nabc\n", FreeTarget::Kind::Real8, 4, "\"abc\" is not a number"},
  };
  for (const auto& c : cases) {
    RecordReader r;
    open(r, c.content);
    int32_t i = 0;
    float f = 0;
    double d = 0;
    // The target's type selects the conversion and its range: 1e39 is out of range for a float but
    // would fit a double.
    FreeTarget t = c.kind == FreeTarget::Kind::Int ? FreeTarget(&i) : c.kind == FreeTarget::Kind::Real4 ? FreeTarget(&f) : FreeTarget(&d);
    EXPECT_EXIT(
        {
          test::consoleToStderr();
          for (;;) r.readFree({t, t});
        },
        testing::ExitedWithCode(2), "  Input error in file " + dir.path() + "/in\\.txt, line " + std::to_string(c.line) + ": " + c.message + "\n")
        << c.content;
  }
}

// A line of exactly the longest length is read whole (its carriage return is
// not counted); one character more is an input error on that line.
TEST_F(RecordsReaderDeathTest, LongestLine) {
  const size_t cap = RecordReader::linecap;
  RecordReader r;
  open(r, "1\n" + std::string(cap - 1, ' ') + "7\r\n" + std::string(cap, 'x') + "y\n");
  int32_t a = 0, b = 0;
  ASSERT_EQ(r.readFree({&a}), ReadStatus::Ok);
  ASSERT_EQ(r.readFree({&b}), ReadStatus::Ok);
  EXPECT_EQ(b, 7);
  EXPECT_EXIT(
      {
        test::consoleToStderr();
        r.readFree({&a});
      },
      testing::ExitedWithCode(2),
      "^  Input error in file " + dir.path() + "/in\\.txt, line 3: \"x{40}\" starts a line longer than 1048576 characters\n");
}

TEST_F(RecordsReaderDeathTest, EndOfFileReport) {
  RecordReader r;
  open(r, "title\n5\n");
  char line[8];
  int32_t n = 0;
  ASSERT_EQ(r.readText(line, 8), ReadStatus::Ok);
  ASSERT_EQ(r.readFree({&n}), ReadStatus::Ok);
  // Reaching the end is only a status here; the process exits when the caller chooses to call
  // failAtEnd.
  ASSERT_EQ(r.readFree({&n}), ReadStatus::End);
  EXPECT_EXIT(
      {
        test::consoleToStderr();
        r.failAtEnd();
      },
      testing::ExitedWithCode(2), "^  End-of-file error in file " + dir.path() + "/in\\.txt after line 2\n");
}

TEST_F(RecordsReaderDeathTest, OpenRequiresAnExistingFile) {
  const std::string missing = dir.path("missing.txt");
  // open returns no status to check: a file that cannot be opened ends the process with code 2.
  EXPECT_EXIT(
      {
        test::consoleToStderr();
        RecordReader r;
        r.open(missing.c_str(), int32_t(missing.size()));
      },
      testing::ExitedWithCode(2), "  File error: cannot open input file .*/missing\\.txt: No such file or directory\n");
  // A directory does exist, but it must be refused at open as well, before any read is tried.
  EXPECT_EXIT(
      {
        test::consoleToStderr();
        RecordReader r;
        r.open(dir.path().c_str(), int32_t(dir.path().size()));
      },
      testing::ExitedWithCode(2), "cannot open input file .*: Is a directory\n");

  // Trailing blanks of the name field are not part of the name.
  test::writeFile(dir.path("in.txt"), "42\n");
  // The length given to open counts the 15 blanks, so the reader has to trim them itself to find
  // the file.
  const std::string field = dir.path("in.txt") + std::string(15, ' ');
  RecordReader r;
  r.open(field.c_str(), int32_t(field.size()));
  int32_t v = 0;
  EXPECT_EQ(r.readFree({&v}), ReadStatus::Ok);
  EXPECT_EQ(v, 42);
}

}  // namespace
}  // namespace tarno
