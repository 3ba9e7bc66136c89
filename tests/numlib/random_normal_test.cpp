// The minimal standard generator (its check value, the seeding rules, the
// uniform deviates) and the inverse normal against independent values.
#include "numlib/random_normal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarno {
namespace {

constexpr double scale = 4.656612875245797e-10;

// The state a uniform deviate was drawn from: the deviate is state * scale.
int64_t stateOf(double u) { return std::llround(u / scale); }

TEST(UniformGenerator, StateAfterTenThousandDrawsFromSeedOne) {
  setSeed(1);
  double u = 0.0;
  for (int32_t k = 0; k < 10000; ++k) u = uniformDeviate();
  EXPECT_EQ(stateOf(u), 1043618065);
}

TEST(UniformGenerator, FirstDrawsFromSeedOne) {
  // 16807, 16807^2 = 282475249, 16807^3 mod (2^31 - 1) = 1622650073.
  setSeed(1);
  EXPECT_EQ(uniformDeviate(), 16807 * scale);
  EXPECT_EQ(uniformDeviate(), 282475249 * scale);
  EXPECT_EQ(uniformDeviate(), 1622650073 * scale);
}

TEST(UniformGenerator, TopOfTheRangeDoesNotOverflow) {
  // 16807 * (2^31 - 2) = -16807 mod (2^31 - 1).
  setSeed(2147483646);
  const double u = uniformDeviate();
  EXPECT_EQ(stateOf(u), 2147483647 - 16807);
  EXPECT_GT(u, 0.0);
  EXPECT_LT(u, 1.0);
}

TEST(UniformGenerator, SeedsOutsideTheRangeLeaveTheState) {
  const int32_t ignored[] = {-1, -2147483647, 2147483647};
  for (int32_t s : ignored) {
    SCOPED_TRACE(s);
    setSeed(12345);
    uniformDeviate();
    const double next = uniformDeviate();
    setSeed(12345);
    uniformDeviate();
    setSeed(s);
    EXPECT_EQ(uniformDeviate(), next);
  }
}

TEST(UniformGenerator, SeedZeroTakesAStateInRange) {
  // A state of 1..2^31 - 2 draws a state of the same range.
  setSeed(0);
  const int64_t drawn = stateOf(uniformDeviate());
  EXPECT_GE(drawn, 1);
  EXPECT_LE(drawn, 2147483646);
}

// Phi(x) in long double, for the reference values below.
long double phi(long double x) { return 0.5L * std::erfc(-x / std::sqrt(2.0L)); }

TEST(InverseNormal, KnownQuantiles) {
  struct Case {
    double p;
    double x;
  };
  const Case cases[] = {
      {0.5, 0.0},
      {0.975, 1.959963984540054},
      {0.025, -1.959963984540054},
      {0.8413447460685429, 1.0},
      {1e-10, -6.361340902404056},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EXPECT_NEAR(normalQuantile(c.p), c.x, 4e-15 * std::fmax(1.0, std::fabs(c.x)));
  }
}

TEST(InverseNormal, SymmetricAboutOneHalf) {
  const double ps[] = {0.25, 0.125, 0.0625, 0.01, 1e-5, 1e-12};
  for (double p : ps) {
    SCOPED_TRACE(p);
    const double q = 1.0 - p;
    // 1 - (1 - p) is not p for every p: compare at the pair (1 - q, q).
    EXPECT_EQ(normalQuantile(1.0 - q), -normalQuantile(q));
  }
}

TEST(InverseNormal, FullPrecisionAcrossTheThreeRegions) {
  // Each result against one Newton step on Phi(x) = p in long double; the
  // grid crosses |p - 0.5| = 0.425 and r = sqrt(-ln p) = 5 (p = exp(-25)).
  const double ps[] = {1e-300, 1e-100, 1e-20, 2e-11, std::exp(-25.0), 1e-11, 1e-6, 0.001, 0.05,
                       0.0749, 0.075, 0.0751, 0.2, 0.4, 0.5001, 0.6, 0.9, 0.925, 0.999, 0.999999};
  for (double p : ps) {
    SCOPED_TRACE(p);
    const long double x = normalQuantile(p);
    const long double density = std::exp(-0.5L * x * x) / std::sqrt(2.0L * 3.14159265358979323846264338327950288L);
    const long double refined = x - (phi(x) - p) / density;
    EXPECT_NEAR(static_cast<double>(x), static_cast<double>(refined), 1e-14 * std::fmax(1.0, std::fabs(double(x))));
  }
}

TEST(NormalDeviates, OneUniformEachInOrder) {
  setSeed(1);
  double r[3];
  DRNNOR(3, r);
  EXPECT_EQ(r[0], normalQuantile(16807 * scale));
  EXPECT_EQ(r[1], normalQuantile(282475249 * scale));
  EXPECT_EQ(r[2], normalQuantile(1622650073 * scale));
}

}  // namespace
}  // namespace tarno
