// Records read back under their layouts: the fields of records the writer
// wrote, the records that do not match, and the edited numbers read as values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/field_edit.h"
#include "records/layout.h"
#include "records/record_scan.h"
#include "support/memory_writer.h"

namespace tarno {
namespace {

// The trimmed texts of the fields of line under layout, or {"-1"} when it does not match.
std::vector<std::string> scan(const char* layoutText, const std::string& line) {
  const Layout layout(layoutText);
  ScannedField f[8];
  const int32_t n = scanRecord(layout, line.data(), line.size(), f, 8);
  if (n < 0) return {"-1"};
  std::vector<std::string> out;
  for (int32_t i = 0; i < n; ++i) {
    std::string s(f[i].text, size_t(f[i].len));
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    out.push_back(s);
  }
  return out;
}

// The record that the writer makes of the items under layoutText, without its line end.
std::string written(const char* layoutText, std::initializer_list<Item> items) {
  test::Captured c;
  c.w.write(Layout(layoutText), items);
  std::string s = c.text();
  s.pop_back();
  return s;
}

constexpr char summary[] = "(2X,\"Hiddens\",I3,\": \",6X,\"MSE = \",G14.6,6X,\"SIC = \",G14.6)";

TEST(RecordScan, FieldsOfWrittenRecordsComeBack) {
  EXPECT_EQ(scan(summary, written(summary, {Item(2), Item(0.012345679), Item(-4.25)})),
            (std::vector<std::string>{"2", "0.123457E-01", "-4.25000"}));
  // Repeated groups, as in the baseline's values record.
  constexpr char values[] = "(A26,1X,3(2X,G14.6))";
  EXPECT_EQ(scan(values, written(values, {Item("    Y Mean, MSE, and SIC:"), Item(2.5), Item(1.25), Item(0.569717)})),
            (std::vector<std::string>{"Y Mean, MSE, and SIC:", "2.50000", "1.25000", "0.569717"}));
  constexpr char twoCounts[] = "(A25,2(4X,I9))";
  EXPECT_EQ(scan(twoCounts, written(twoCounts, {Item(" Number of Hiddens:     "), Item(1), Item(5)})),
            (std::vector<std::string>{"Number of Hiddens:", "1", "5"}));
  // A layout of literals alone gives no field; an A2 field after skipped columns.
  EXPECT_EQ(scan("(5X,\"Lyapunov Exponents:\")", "     Lyapunov Exponents:"), std::vector<std::string>{});
  EXPECT_EQ(scan("(11X,A29,13X,A2)", written("(11X,A29,13X,A2)", {Item("HAC Std Error (Parzen)       "), Item("NA")})),
            (std::vector<std::string>{"HAC Std Error (Parzen)", "NA"}));
}

TEST(RecordScan, TrailingBlanksMayBeMissingButNothingElse) {
  const std::string full = written(summary, {Item(3), Item(1234.57), Item(2.5)});
  ASSERT_EQ(full.back(), ' ');  // G14.6 in fixed form ends with four blanks
  std::string cut = full;
  cut.erase(cut.find_last_not_of(' ') + 1);
  EXPECT_EQ(scan(summary, cut), (std::vector<std::string>{"3", "1234.57", "2.50000"}));
  EXPECT_EQ(scan(summary, full + "   "), (std::vector<std::string>{"3", "1234.57", "2.50000"}));
  const std::vector<std::string> refused = {"-1"};
  EXPECT_EQ(scan(summary, full + "x"), refused);                    // text after the last column
  EXPECT_EQ(scan(summary, "  Hidden   3:" + full.substr(13)), refused);  // a literal differs
  EXPECT_EQ(scan(summary, "x" + full.substr(1)), refused);          // a skipped column is not blank
  EXPECT_EQ(scan("(\"ab\")", ""), refused);                         // a literal beyond the line's end
  EXPECT_EQ(scan("(2X,A,I3)", "  abc"), refused);                   // an A without a width cannot be placed
  EXPECT_EQ(scan("(I3,/,I3)", "  1"), refused);                     // a slash is not read back
}

TEST(RecordScan, MoreFieldsThanRoomIsRefused) {
  const Layout layout("(3I2)");
  ScannedField f[2];
  EXPECT_EQ(scanRecord(layout, " 1 2 3", 6, f, 2), -1);
  ScannedField g[3];
  EXPECT_EQ(scanRecord(layout, " 1 2 3", 6, g, 3), 3);
}

struct EditedCase {
  const char* text;
  EditedKind kind;
  double value;  // for Number and the infinities
};

TEST(RecordScan, EditedFieldsReadBack) {
  const double inf = HUGE_VAL;
  const EditedCase cases[] = {
      {"  0.123457E-01", EditedKind::Number, 0.0123457},
      {"  0.100000-119", EditedKind::Number, 1.0e-120},   // G14.6 with a three-digit exponent: no E
      {" -0.999999+100", EditedKind::Number, -0.999999e100},
      {"   -4.25000    ", EditedKind::Number, -4.25},
      {"       -.1234567", EditedKind::Number, -0.1234567},  // F without its leading 0
      {"       -0.0000000", EditedKind::Number, -0.0},
      {"     42", EditedKind::Number, 42.0},
      {"            NaN", EditedKind::NotANumber, 0.0},
      {"            Inf", EditedKind::PlusInfinity, inf},
      {"           -Inf", EditedKind::MinusInfinity, -inf},
      {"*****************", EditedKind::Overflow, 0.0},
      {"              ", EditedKind::Blank, 0.0},
      {"", EditedKind::Blank, 0.0},
      {"   1.5.2", EditedKind::Malformed, 0.0},
      {"   0.5-", EditedKind::Malformed, 0.0},
      {"   E+05", EditedKind::Malformed, 0.0},
      {"   0.5 1", EditedKind::Malformed, 0.0},
      {"   NA", EditedKind::Malformed, 0.0},
      {"   0.1+400", EditedKind::Malformed, 0.0},  // beyond an 8-byte real
  };
  for (const EditedCase& c : cases) {
    double v = 7.0;
    const std::string s = c.text;
    EXPECT_EQ(readEdited(s.data(), s.size(), &v), c.kind) << '"' << c.text << '"';
    if (c.kind == EditedKind::Number || c.kind == EditedKind::PlusInfinity || c.kind == EditedKind::MinusInfinity) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
    } else if (c.kind == EditedKind::NotANumber) {
      EXPECT_TRUE(std::isnan(v));
    } else {
      EXPECT_EQ(v, 7.0) << c.text;  // left alone
    }
  }
}

// Over the whole range of magnitudes, a G14.6 or F17.7 field reads back to the
// value it shows: within half a unit of its last digit of the value edited.
TEST(RecordScan, EditedNumbersOfEveryMagnitudeReadBackToTheirDigits) {
  for (int e = -307; e <= 307; e += 7) {
    for (double m : {1.0, -3.3333333333, 9.9999996}) {
      const double x = m * std::pow(10.0, e);
      char g[14];
      editG(g, 14, 6, x);
      double v = 0.0;
      ASSERT_EQ(readEdited(g, 14, &v), EditedKind::Number) << std::string(g, 14);
      EXPECT_LE(std::fabs(v - x), 5.0e-6 * std::fabs(x) * 1.0000001) << std::string(g, 14);
    }
  }
  for (double x : {0.4144079, -1.6180339887, -20.0, 123456.7654321}) {
    char f[17];
    editF(f, 17, 7, x);
    double v = 0.0;
    ASSERT_EQ(readEdited(f, 17, &v), EditedKind::Number);
    EXPECT_LE(std::fabs(v - x), 0.5e-7 * 1.0000001) << std::string(f, 17);
  }
}

}  // namespace
}  // namespace tarno
