// Tests of the exponent block: whole records byte for byte, "NA" for errors
// that are not positive, the two-digit index, and the order of the records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/capacity.h"
#include "lyapunov/exponent_report.h"
#include "records/record_writer.h"
#include "support/console.h"
#include "support/files.h"
#include "support/memory_writer.h"
#include "support/scratch.h"

namespace tarno {
namespace {

// One exponent: the header, the exponent record and three error records, the
// zero error shown as "NA"; the same five records on both destinations.
TEST(Exprpt, OneExponentFiveRecords) {
  const double lambda[1] = {0.6931471805599453};
  const double senw[1] = {0.0104211};
  const double sepz[1] = {0.0};
  const double seqs[1] = {123.45678951};
  test::Captured file, screen;
  exponentReport(1, lambda, senw, sepz, seqs, file.w, screen.w);
  const std::string expected =
      "     Lyapunov Exponents:\n"
      "        lambda( 1) =                     0.6931472\n"
      "           HAC Std Error (Newey/West)                0.0104211\n"
      "           HAC Std Error (Parzen)                    NA\n"
      "           HAC Std Error (Quad. Spect.)            123.4567895\n";
  EXPECT_EQ(file.text(), expected);
  EXPECT_EQ(screen.text(), expected);
}

// Two exponents; a tiny negative exponent keeps its minus sign at seven zero
// decimals; an error of -0.0 is not positive and shows "NA". With both writers
// on one stream every record appears twice in a row: each record reaches the
// file and then the screen before the next record is written.
TEST(Exprpt, TwoExponentsInterleavedRecordByRecord) {
  const double lambda[2] = {-1e-9, -1.0439};
  const double senw[2] = {0.0315, 2.5e-8};
  const double sepz[2] = {0.02999996, -0.0};
  const double seqs[2] = {0.0, 1.0};
  const char* lines[] = {
      "     Lyapunov Exponents:",
      "        lambda( 1) =                    -0.0000000",
      "           HAC Std Error (Newey/West)                0.0315000",
      "           HAC Std Error (Parzen)                    0.0300000",
      "           HAC Std Error (Quad. Spect.)              NA",
      "        lambda( 2) =                    -1.0439000",
      "           HAC Std Error (Newey/West)                0.0000000",
      "           HAC Std Error (Parzen)                    NA",
      "           HAC Std Error (Quad. Spect.)              1.0000000",
  };
  std::string expected;
  for (const char* l : lines) expected += std::string(l) + "\n" + l + "\n";

  char* buf = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buf, &size);
  {
    RecordWriter file(f), screen(f);
    exponentReport(2, lambda, senw, sepz, seqs, file, screen);
  }
  std::fclose(f);
  EXPECT_EQ(std::string(buf, size), expected);
  std::free(buf);
}

// Twenty exponents: 81 records, and the index 20 fills the I2 field.
TEST(Exprpt, TwentyExponents) {
  double lambda[maxlag], se[maxlag];
  for (int32_t i = 0; i < maxlag; ++i) {
    lambda[i] = -0.125 * i;
    se[i] = 0.5;
  }
  test::Captured file, screen;
  exponentReport(maxlag, lambda, se, se, se, file.w, screen.w);
  const std::string text = file.text();
  size_t records = 0;
  for (char c : text) records += (c == '\n');
  EXPECT_EQ(records, 81u);
  EXPECT_NE(text.find("\n        lambda(20) =                    -2.3750000\n"
                      "           HAC Std Error (Newey/West)                0.5000000\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n        lambda( 9) =                    -1.0000000\n"), std::string::npos);
  EXPECT_EQ(screen.text(), text);
}

}  // namespace
}  // namespace tarno
