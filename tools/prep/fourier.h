// The discrete Fourier transform of a series of any length, made of the plain
// arithmetic operations alone, so that it gives the same bits on every machine.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace tarno::prep {

// cos and sin of the angle 2*pi*num/den (den > 0, any num), from a series in
// the angle reduced to [0, pi/4] by integer arithmetic on num and den: only
// additions, multiplications and divisions of doubles, the same bits wherever
// IEEE arithmetic holds (the build turns contraction into fused multiply-adds off).
std::complex<double> unitTurn(long long num, long long den);

// The transform of length n >= 1 (tarno's 7000 observations and the 20 values
// before them that only feed lags, and more) by Bluestein's chirp
// convolution over a radix-2 transform of the power of two m >= 2n - 1.
// forward: X[k] = sum_t x[t] exp(-2 pi i k t / n); inverse: the same with
// exp(+...), not divided by n. The workspace is allocated once, when the plan
// is made; the transforms allocate nothing.
class FourierPlan {
 public:
  explicit FourierPlan(size_t n);
  size_t length() const { return n_; }
  // x holds n values on entry and their transform on return.
  void forward(std::complex<double>* x);
  void inverse(std::complex<double>* x);

 private:
  void radix2(std::complex<double>* a, bool inverse) const;
  size_t n_, m_;
  std::vector<std::complex<double>> chirp_;     // exp(-pi i k^2 / n), k < n
  std::vector<std::complex<double>> kernel_;    // the radix-2 transform of the conjugate chirp, wrapped
  std::vector<std::complex<double>> twiddle_;   // exp(-2 pi i j / m), j < m / 2
  std::vector<std::complex<double>> work_;      // m values
};

}  // namespace tarno::prep
