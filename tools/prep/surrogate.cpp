// Iterative amplitude-adjusted Fourier-transform (IAAFT) surrogates: the values
// of a series in another order, with (nearly) its periodogram.
#include "surrogate.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

#include "fourier.h"

namespace tarno::prep {

namespace {

// splitmix64: a 64-bit state advanced by a constant, each output a fixed mix
// of it; integer arithmetic only.
class SplitMix {
 public:
  explicit SplitMix(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A uniform integer in 0..bound-1 (bound >= 1), by rejection of the
  // outputs below 2^64 mod bound, so that every value is equally likely.
  uint64_t below(uint64_t bound) {
    const uint64_t threshold = (0 - bound) % bound;
    for (;;) {
      const uint64_t z = next();
      if (z >= threshold) return z % bound;
    }
  }

 private:
  uint64_t state_;
};

}  // namespace

Surrogate iaaftSurrogate(const std::vector<double>& x, int64_t seed) {
  const size_t n = x.size();
  Surrogate out;
  out.x = x;
  SplitMix random(static_cast<uint64_t>(seed));
  for (size_t i = n; i > 1; --i) std::swap(out.x[i - 1], out.x[random.below(i)]);
  if (n < 2) {
    out.fixedPoint = true;
    return out;
  }

  std::vector<double> sorted = x;
  std::sort(sorted.begin(), sorted.end());
  FourierPlan plan(n);
  std::vector<std::complex<double>> f(n);
  for (size_t t = 0; t < n; ++t) f[t] = {x[t], 0.0};
  plan.forward(f.data());
  std::vector<double> amplitude(n);
  for (size_t k = 0; k < n; ++k) amplitude[k] = std::sqrt(f[k].real() * f[k].real() + f[k].imag() * f[k].imag());

  std::vector<size_t> order(n);
  std::vector<double> y(n), next(n);
  while (out.iterations < surrogateIterationCap) {
    ++out.iterations;
    // The amplitudes of x with the phases of the current series (a term
    // without a phase, of modulus 0, takes the amplitude as a real number).
    for (size_t t = 0; t < n; ++t) f[t] = {out.x[t], 0.0};
    plan.forward(f.data());
    for (size_t k = 0; k < n; ++k) {
      const double modulus = std::sqrt(f[k].real() * f[k].real() + f[k].imag() * f[k].imag());
      f[k] = modulus > 0.0 ? std::complex<double>(amplitude[k] * (f[k].real() / modulus),
                                                  amplitude[k] * (f[k].imag() / modulus))
                           : std::complex<double>(amplitude[k], 0.0);
    }
    plan.inverse(f.data());
    for (size_t t = 0; t < n; ++t) y[t] = f[t].real();
    // The values of x in the rank order of y.
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&y](size_t a, size_t b) { return y[a] < y[b] || (y[a] == y[b] && a < b); });
    for (size_t j = 0; j < n; ++j) next[order[j]] = sorted[j];
    if (next == out.x) {
      out.fixedPoint = true;
      break;
    }
    out.x.swap(next);
  }
  return out;
}

}  // namespace tarno::prep
