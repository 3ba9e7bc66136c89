// The IAAFT surrogates of tarno-prep: the same values in another order, the
// periodogram kept, one surrogate per seed on every machine; the refusals; and
// the Fourier transform they rest on against the plain sum.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fourier.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarno::test {
namespace {

const std::string prep = TARNO_PREP;

// n values of the Gaussian AR(2) process x(t) = 1.3 x(t-1) - 0.6 x(t-2) + e(t):
// a spectrum with a peak, so a surrogate that lost it would show.
std::vector<double> ar2Series(int n, unsigned seed) {
  std::mt19937_64 g(seed);
  std::normal_distribution<double> e(0.0, 1.0);
  std::vector<double> x(size_t(n) + 100, 0.0);
  for (size_t t = 2; t < x.size(); ++t) x[t] = 1.3 * x[t - 1] - 0.6 * x[t - 2] + e(g);
  return std::vector<double>(x.begin() + 100, x.end());
}

// The periodogram |sum_t x(t) exp(-2 pi i k t / n)|^2 at k = 1..n/2, summed
// directly, averaged over bands of `band` neighbouring frequencies.
std::vector<double> smoothedPeriodogram(const std::vector<double>& x, size_t band) {
  const size_t n = x.size();
  std::vector<double> bands;
  double sum = 0.0;
  for (size_t k = 1; k <= n / 2; ++k) {
    double re = 0.0, im = 0.0;
    for (size_t t = 0; t < n; ++t) {
      const double a = -2.0 * M_PI * double((k * t) % n) / double(n);
      re += x[t] * std::cos(a);
      im += x[t] * std::sin(a);
    }
    sum += re * re + im * im;
    if (k % band == 0) {
      bands.push_back(sum / double(band));
      sum = 0.0;
    }
  }
  return bands;
}

TEST(PrepSurrogate, SameValuesInAnotherOrderWithThePeriodogramOfTheSeriesAsPrepared) {
  // 600 values after --diff (601 read), not a power of two. The surrogate is
  // made of the standardised differences.
  ScratchDir dir;
  std::vector<double> walk = ar2Series(601, 7);
  for (size_t t = 1; t < walk.size(); ++t) walk[t] += walk[t - 1];
  dir.put("s.txt", seriesText(walk));
  const std::vector<std::string> opts = {"--lags", "1", "--diff", "--standardise"};
  std::vector<std::string> plain = opts, surr = opts;
  plain.insert(plain.end(), {"s.txt", "plain.dat"});
  surr.insert(surr.end(), {"--surrogate", "11", "s.txt", "surr.dat"});
  ASSERT_EQ(runProcess(dir, prep, plain).status, 0);
  const ProcessRun r = runProcess(dir, prep, surr);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("surrogate 11: the 600 values kept, rearranged; "),
            std::string::npos) << r.out;

  const std::vector<double> x = lagOneSeries(dir.lines("plain.dat"));
  const std::vector<double> s = lagOneSeries(dir.lines("surr.dat"));
  ASSERT_EQ(x.size(), 600u);
  ASSERT_EQ(s.size(), x.size());
  EXPECT_NE(s, x);
  std::vector<double> xs = x, ss = s;
  std::sort(xs.begin(), xs.end());
  std::sort(ss.begin(), ss.end());
  EXPECT_EQ(ss, xs);  // the very same doubles

  // Bands of 20 of the 300 frequencies: within 5 % of the series' everywhere.
  // The lag-1 correlation, which a shuffle would destroy, is kept as well.
  const std::vector<double> px = smoothedPeriodogram(x, 20), ps = smoothedPeriodogram(s, 20);
  ASSERT_EQ(px.size(), 15u);
  for (size_t b = 0; b < px.size(); ++b) EXPECT_NEAR(ps[b] / px[b], 1.0, 0.05) << "band " << b;
  const auto lag1 = [](const std::vector<double>& v) {
    double c = 0.0;
    for (size_t t = 1; t < v.size(); ++t) c += v[t] * v[t - 1];
    return c / double(v.size());
  };
  EXPECT_GT(lag1(x), 0.5);
  EXPECT_NEAR(lag1(s), lag1(x), 0.03);
}

TEST(PrepSurrogate, OneSurrogatePerSeedWhateverTheThreadsAndTwoSeedsDiffer) {
  ScratchDir dir;
  dir.put("s.txt", seriesText(ar2Series(300, 3)));
  const auto make = [&](const std::string& seed, const std::string& threads, const std::string& name) {
    const ProcessRun r = runProcess(dir, prep, {"--lags", "2", "--surrogate", seed, "s.txt", name},
                                    withEnv({{"TARNO_THREADS", threads}, {"OMP_NUM_THREADS", threads}}));
    EXPECT_EQ(r.status, 0) << r.err;
    return dir.get(name);
  };
  const std::string a = make("5", "1", "a.dat");
  EXPECT_EQ(make("5", "8", "b.dat"), a);
  EXPECT_NE(make("6", "1", "c.dat"), a);
  EXPECT_NE(make("2147483646", "1", "d.dat"), a);
}

TEST(PrepSurrogate, TheTitleSaysItIsASurrogateAndOfWhichSeed) {
  ScratchDir dir;
  dir.put("s.txt", seriesText(ar2Series(40, 1)));
  const ProcessRun r = runProcess(
      dir, prep, {"--lags", "1", "--diff", "--surrogate", "42", "--control", "c.ctl", "s.txt", "d.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(splitLines(dir.get("c.ctl"))[1], "Series s.txt, 1 lags [diff surrogate 42]");
}

TEST(PrepSurrogate, AJumpBetweenTheLastAndTheFirstValueIsNoted) {
  // A ramp jumps from its last value back to its first by far more than 1 %
  // of its sum of squares; a sine over whole periods ends where it starts.
  std::vector<double> ramp, sine;
  for (int t = 0; t < 64; ++t) {
    ramp.push_back(t);
    sine.push_back(std::sin(2.0 * M_PI * 5.0 * t / 64.0) + 0.1 * std::sin(1.3 * t * t));
  }
  ScratchDir dir;
  dir.put("ramp.txt", seriesText(ramp));
  dir.put("sine.txt", seriesText(sine));
  const ProcessRun r = runProcess(dir, prep, {"--lags", "1", "--surrogate", "3", "ramp.txt", "r.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("note: the last and the first value kept differ by "), std::string::npos) << r.err;
  const ProcessRun s = runProcess(dir, prep, {"--lags", "1", "--surrogate", "3", "sine.txt", "s.dat"});
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.err, "");
}

TEST(PrepSurrogate, BadSeedsAreRefused) {
  const struct {
    std::string seed, message;
  } cases[] = {
      {"0", "option --surrogate: 0 is out of range 1..2147483646"},
      {"-3", "option --surrogate: -3 is out of range 1..2147483646"},
      {"2147483647", "option --surrogate: 2147483647 is out of range 1..2147483646"},
      {"1.5", "option --surrogate: \"1.5\" is not an integer"},
      {"seven", "option --surrogate: \"seven\" is not an integer"},
      {"", "option --surrogate: \"\" is not an integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    ScratchDir dir;
    dir.put("s.txt", "1\n2\n3\n4\n");
    const ProcessRun r = runProcess(dir, prep, {"--lags", "1", "--surrogate", c.seed, "s.txt", "d.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(dir.has("d.dat"));
  }
}

TEST(Fourier, AgreesWithThePlainSumAtEveryLength) {
  // Lengths: trivial, prime, a power of two, the largest data file's series.
  std::mt19937_64 g(1);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (size_t n : {1u, 2u, 3u, 7u, 64u, 97u, 1000u, 7020u}) {
    SCOPED_TRACE(n);
    std::vector<std::complex<double>> x(n), f(n);
    for (auto& v : x) v = {u(g), u(g)};
    f = x;
    prep::FourierPlan plan(n);
    plan.forward(f.data());
    // The plain sum at a few frequencies (every one for small n).
    for (size_t k = 0; k < n; k += (n < 100 ? 1 : n / 7)) {
      std::complex<double> want = 0.0;
      for (size_t t = 0; t < n; ++t) want += x[t] * std::polar(1.0, -2.0 * M_PI * double((k * t) % n) / double(n));
      EXPECT_LT(std::abs(f[k] - want), 1e-10 * double(n)) << "k = " << k;
    }
    plan.inverse(f.data());
    double worst = 0.0;
    for (size_t t = 0; t < n; ++t) worst = std::max(worst, std::abs(f[t] / double(n) - x[t]));
    EXPECT_LT(worst, 1e-12);
  }
  // The unit turns of our own against the library's cosine and sine, in
  // every octant and for a turn beyond the first (123457 = 7716 * 16 + 1).
  for (long long num : {0LL, 1LL, 3LL, 5LL, 7LL, 8LL, 11LL, 13LL, 15LL, -5LL, 123457LL}) {
    const std::complex<double> w = prep::unitTurn(num, 16);
    const double angle = 2.0 * M_PI * double(((num % 16) + 16) % 16) / 16.0;
    EXPECT_NEAR(w.real(), std::cos(angle), 1e-15) << num;
    EXPECT_NEAR(w.imag(), std::sin(angle), 1e-15) << num;
  }
}

}  // namespace
}  // namespace tarno::test
