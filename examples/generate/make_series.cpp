// Generator of the example series of tarno: the Henon map, the logistic map
// and a noisy second-order linear autoregression, written one value per line.
//
// Build and run (from the project root):
//   g++ -std=c++20 -O2 -ffp-contract=off -o make_series examples/generate/make_series.cpp
//   ./make_series henon    > examples/henon/henon.series
//   ./make_series logistic > examples/logistic/logistic.series
//   ./make_series ar2      > examples/ar2/ar2.series
// (the build also makes it as build/tools/make-example-series).
//
// Only additions and multiplications of doubles are used, no library
// functions, so every machine with IEEE doubles writes the same digits.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// One value as the shortest text that reads back to the same double.
void put(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  *r.ptr = '\0';
  std::printf("%s\n", buf);
}

// Henon map x(t+1) = 1 - 1.4 x(t)^2 + 0.3 x(t-1), from x(-1) = x(0) = 0;
// the first 1000 steps are dropped, the next 1500 written.
void henon() {
  std::printf("# Henon map x(t+1) = 1 - 1.4*x(t)^2 + 0.3*x(t-1), from x(-1) = x(0) = 0,\n"
              "# first 1000 steps dropped, 1500 values (make_series henon)\n");
  double prev = 0.0, cur = 0.0;
  for (int t = 1; t <= 2500; ++t) {
    const double next = 1.0 - 1.4 * cur * cur + 0.3 * prev;
    prev = cur;
    cur = next;
    if (t > 1000) put(cur);
  }
}

// Logistic map x(t+1) = 4 x(t) (1 - x(t)), from x(0) = 0.3; the first 100
// steps are dropped, the next 1000 written.
void logistic() {
  std::printf("# Logistic map x(t+1) = 4*x(t)*(1 - x(t)), from x(0) = 0.3,\n"
              "# first 100 steps dropped, 1000 values (make_series logistic)\n");
  double x = 0.3;
  for (int t = 1; t <= 1100; ++t) {
    x = 4.0 * x * (1.0 - x);
    if (t > 100) put(x);
  }
}

// Uniform deviates in (0, 1) from the multiplicative congruential generator
// x <- 16807 x mod (2^31 - 1), seeded with 20060215.
struct Uniform {
  int64_t state = 20060215;
  double next() {
    state = (16807 * state) % 2147483647;
    return static_cast<double>(state) / 2147483647.0;
  }
};

// Autoregression x(t) = 0.6 x(t-1) - 0.2 x(t-2) + e(t), from x(-1) = x(0) = 0,
// with e(t) the sum of 12 uniform deviates minus 6 (mean 0, variance 1, close
// to normal); the first 200 steps are dropped, the next 1000 written. The
// companion matrix has the eigenvalues 0.3 +- 0.33166i, both of modulus
// sqrt(0.2), so both Lyapunov exponents are ln(0.2)/2 = -0.8047.
void ar2() {
  std::printf("# Autoregression x(t) = 0.6*x(t-1) - 0.2*x(t-2) + e(t), from x(-1) = x(0) = 0,\n"
              "# e(t) = sum of 12 uniform deviates - 6 (variance 1), first 200 steps dropped,\n"
              "# 1000 values (make_series ar2)\n");
  Uniform u;
  double prev = 0.0, cur = 0.0;
  for (int t = 1; t <= 1200; ++t) {
    double e = -6.0;
    for (int k = 0; k < 12; ++k) e += u.next();
    const double next = 0.6 * cur - 0.2 * prev + e;
    prev = cur;
    cur = next;
    if (t > 200) put(cur);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "henon") == 0) {
    henon();
  } else if (argc == 2 && std::strcmp(argv[1], "logistic") == 0) {
    logistic();
  } else if (argc == 2 && std::strcmp(argv[1], "ar2") == 0) {
    ar2();
  } else {
    std::fprintf(stderr, "usage: make_series henon|logistic|ar2\n");
    return 1;
  }
  return 0;
}
