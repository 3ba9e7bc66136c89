// The vectorised exponential against std::exp, bit for bit: special and
// boundary arguments, every block length, and sweeps over the ranges that occur.
#include "network/exact_exp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace tarno {
namespace {

// Counts the arguments of x (in blocks of expchunk, the last one shorter)
// whose exactExp differs from std::exp in any bit; NaN results compare as NaN.
int64_t mismatches(const std::vector<double>& x) {
  int64_t bad = 0;
  double y[expchunk];
  for (size_t b = 0; b < x.size(); b += expchunk) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(expchunk, x.size() - b));
    exactExp(n, x.data() + b, y);
    for (int32_t k = 0; k < n; ++k) {
      const double want = std::exp(x[b + k]);
      const bool same = std::isnan(want) ? std::isnan(y[k]) : std::memcmp(&want, &y[k], sizeof want) == 0;
      if (!same) {
        ADD_FAILURE() << "x = " << std::hexfloat << x[b + k] << ": " << y[k] << " instead of " << want;
        ++bad;
      }
    }
  }
  return bad;
}

TEST(ExactExp, SpecialAndBoundaryArguments) {
  const double inf = std::numeric_limits<double>::infinity();
  const double ln2 = 0.6931471805599453;
  const std::vector<double> x = {
      0.0, -0.0, 1e-300, -1e-300, 4.9e-324, 0x1p-60, -0x1p-60,  // exp near 1, exactly 1
      1.0, -1.0, ln2, -ln2, 10 * ln2, -10 * ln2,                // near powers of two
      88.0, -88.0, 87.999, 88.0000001,                          // the activation's cut-off
      700.0, -700.0, 700.0000000001, -700.0000000001,           // the fast range's ends
      709.78, 709.79, 710.0, -708.4, -708.5, -745.1, -745.2, -800.0,  // overflow, subnormals, zero
      inf, -inf, std::numeric_limits<double>::quiet_NaN(),
      0.5 * ln2 / 128, -0.5 * ln2 / 128, 1.5 * ln2 / 128,       // halfway between table points
  };
  EXPECT_EQ(mismatches(x), 0);
}

// Every block length 1..expchunk gives each argument the bits it gets alone.
TEST(ExactExp, EveryBlockLength) {
  std::mt19937_64 gen(17);
  std::uniform_real_distribution<double> u(-50.0, 50.0);
  double x[expchunk];
  double y[expchunk];
  for (double& v : x) v = u(gen);
  for (int32_t n = 1; n <= expchunk; ++n) {
    SCOPED_TRACE(n);
    for (int32_t k = 0; k < expchunk; ++k) y[k] = -1.0;
    exactExp(n, x, y);
    for (int32_t k = 0; k < n; ++k) EXPECT_EQ(y[k], std::exp(x[k]));
    for (int32_t k = n; k < expchunk; ++k) EXPECT_EQ(y[k], -1.0);
  }
}

// Uniform sweeps over the activation's arguments, the small ones and both ends.
TEST(ExactExp, SweepsOverTheRanges) {
  struct Range {
    double lo, hi;
  };
  const Range ranges[] = {{-88.0, 88.0}, {-1e-3, 1e-3}, {-2.0, 2.0}, {-705.0, -600.0}, {600.0, 705.0}};
  std::mt19937_64 gen(5);
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.lo);
    std::uniform_real_distribution<double> u(r.lo, r.hi);
    std::vector<double> x(400000);
    for (double& v : x) v = u(gen);
    EXPECT_EQ(mismatches(x), 0);
  }
}

// Arguments whose exponential lies within a few thousandths of a last place
// of a rounding boundary: x = log m for m halfway between neighbouring
// doubles near 1, on both sides of 1 (where the last place halves), so that
// e^x = m (1 + d) with |d| <= |x| 2^-53. Only std::exp may decide these.
TEST(ExactExp, ArgumentsNearRoundingBoundaries) {
  std::mt19937_64 gen(23);
  std::uniform_int_distribution<int64_t> steps(-(int64_t{1} << 45), int64_t{1} << 45);
  std::vector<double> x(200000);
  for (double& v : x) {
    const int64_t j = steps(gen);
    // m = 1 + (j + 1/2) 2^-52 above 1, 1 + (j + 1/2) 2^-53 below it.
    const long double step = j >= 0 ? 0x1p-52L : 0x1p-53L;
    const long double m = 1.0L + (static_cast<long double>(j) + 0.5L) * step;
    v = static_cast<double>(logl(m));
  }
  EXPECT_EQ(mismatches(x), 0);
}

}  // namespace
}  // namespace tarno
