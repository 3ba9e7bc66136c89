// Numeric editing of single fields: Iw, Fw.d, Gw.d and the free-layout real,
// each expected field worked out by hand from the editing rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "records/field_edit.h"

namespace tarno {
namespace {

std::string I(int w, int32_t v) {
  std::string s(size_t(w), '#');
  editI(s.data(), w, v);
  return s;
}

std::string F(int w, int d, double x) {
  std::string s(size_t(w), '#');
  editF(s.data(), w, d, x);
  return s;
}

std::string G(int w, int d, double x) {
  std::string s(size_t(w), '#');
  editG(s.data(), w, d, x);
  return s;
}

std::string Free(double x) {
  std::string s(freerealw, '#');
  editFreeReal(s.data(), x);
  return s;
}

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

TEST(RecordsFieldEdit, Integers) {
  EXPECT_EQ(I(9, -5), "       -5");
  EXPECT_EQ(I(3, 1000), "***");
  EXPECT_EQ(I(3, 999), "999");
  EXPECT_EQ(I(1, 0), "0");
  EXPECT_EQ(I(2, 20), "20");
  EXPECT_EQ(I(2, -10), "**");
  EXPECT_EQ(I(11, std::numeric_limits<int32_t>::min()), "-2147483648");
  EXPECT_EQ(I(10, std::numeric_limits<int32_t>::min()), "**********");
  EXPECT_EQ(I(12, 8000), "        8000");
}

struct RealCase {
  int w, d;
  double x;
  const char* field;
};

TEST(RecordsFieldEdit, FixedPoint) {
  const RealCase cases[] = {
      {17, 7, 0.0321567, "        0.0321567"},
      {17, 7, -0.0104211, "       -0.0104211"},
      // a negative value whose shown digits are all zero keeps its sign; -0.0 has none
      {17, 7, -0.00000003, "       -0.0000000"},
      {17, 7, -0.0, "        0.0000000"},
      {17, 7, 0.0, "        0.0000000"},
      // the exact binary value of 1.005 lies below 1.005: rounds down
      {6, 2, 1.005, "  1.00"},
      {6, 2, 2.675, "  2.67"},
      // the 0 before the point only when there is room for it
      {5, 3, 0.25, "0.250"},
      {4, 3, 0.25, ".250"},
      {5, 3, -0.25, "-.250"},
      {4, 3, -0.25, "****"},
      {8, 0, -12345.678, " -12346."},
      {3, 0, 0.3, " 0."},
      {5, 1, 999.96, "*****"},
      {6, 1, 999.96, "1000.0"},
      {17, 7, 1.0e20, "*****************"},
      {17, 7, nan, "              NaN"},
      {17, 7, inf, "              Inf"},
      {17, 7, -inf, "             -Inf"},
      {3, 1, -inf, "***"},
  };
  for (const RealCase& c : cases) EXPECT_EQ(F(c.w, c.d, c.x), c.field) << "F" << c.w << "." << c.d << " of " << c.x;
}

TEST(RecordsFieldEdit, RealsByMagnitude) {
  const RealCase cases[] = {
      {14, 6, 0.0, "   0.00000    "},
      {14, 6, -0.0, "   0.00000    "},
      {14, 6, 1234.5678, "   1234.57    "},
      {14, 6, 0.5, "  0.500000    "},
      {14, 6, 1.5, "   1.50000    "},
      {14, 6, -4.25, "  -4.25000    "},
      {14, 6, 999999.4, "   999999.    "},
      // rounding that carries into a new digit decides with the rounded value
      {14, 6, 0.0999999999, "  0.100000    "},
      {14, 6, 0.0999, "  0.999000E-01"},
      {14, 6, -0.0999, " -0.999000E-01"},
      {14, 6, 999999.7, "  0.100000E+07"},
      {12, 5, -12345.678, " -12346.    "},
      // binary values just below the decimal tie: one rounding, also for the form
      {12, 5, 0.999995, " 0.99999    "},
      {14, 6, 99999.95, "   99999.9    "},
      {13, 5, 0.123456, "  0.12346    "},
      {13, 5, -1.5, "  -1.5000    "},
      {12, 5, double(1.0e-6f), " 0.10000E-05"},
      {14, 6, double(0.012345679f), "  0.123457E-01"},
      // two exponent digits up to 99, then sign and three digits without the E
      {14, 6, 1.0e98, "  0.100000E+99"},
      {14, 6, 1.0e99, "  0.100000+100"},
      {14, 6, 1.0e-100, "  0.100000E-99"},
      {14, 6, 1.0e-101, "  0.100000-100"},
      {14, 6, 1.0e-120, "  0.100000-119"},
      {14, 6, 1.0e120, "  0.100000+121"},
      {14, 6, 4.9406564584124654e-324, "  0.494066-323"},
      // the 0 before the point only when there is room; asterisks when nothing fits
      {11, 5, -1.0e-6, "-.10000E-05"},
      {10, 5, -1.0e-6, "**********"},
      {8, 5, -1.5, "********"},
      {14, 6, nan, "           NaN"},
      {14, 6, -inf, "          -Inf"},
      {2, 1, nan, "**"},
  };
  for (const RealCase& c : cases) EXPECT_EQ(G(c.w, c.d, c.x), c.field) << "G" << c.w << "." << c.d << " of " << c.x;
}

TEST(RecordsFieldEdit, FreeLayoutReal) {
  const struct {
    double x;
    const char* field;
  } cases[] = {
      {1.0, "   1.00000000000000     "},
      {-1.0, "  -1.00000000000000     "},
      {0.05, "  5.000000000000000E-002"},
      {1.0e-12, "  1.000000000000000E-012"},
      {0.0, "  0.000000000000000E+000"},
      {-0.0, "  0.000000000000000E+000"},
      {0.1, "  0.100000000000000     "},
      {0.09375, "  9.375000000000000E-002"},
      // rounds to 0.100000000000000 with 15 digits: fixed form
      {std::nextafter(0.1, 0.0), "  0.100000000000000     "},
      {123456789012345.0, "   123456789012345.     "},
      {1.0e15, "  1.000000000000000E+015"},
      {-2.5e-300, " -2.500000000000000E-300"},
      {nan, "                     NaN"},
      {-inf, "                    -Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(Free(c.x), c.field) << "free-layout real " << c.x;
}

}  // namespace
}  // namespace tarno
