// The discrete Fourier transform of a series of any length, made of the plain
// arithmetic operations alone, so that it gives the same bits on every machine.
#include "fourier.h"

namespace tarno::prep {

namespace {

constexpr double quarterPi = 0.78539816339744830962;  // pi / 4

// cos and sin of t in [0, pi/4] by their Taylor series, summed from the
// smallest term up; 12 terms leave an error below 1e-17.
void taylorCosSin(double t, double& c, double& s) {
  constexpr int terms = 12;
  const double t2 = t * t;
  double cs = 0.0, ss = 0.0;
  for (int k = terms - 1; k >= 0; --k) {
    // cos: sum (-1)^k t^2k / (2k)!, sin: sum (-1)^k t^(2k+1) / (2k+1)!, by Horner's rule.
    cs = 1.0 - t2 * cs / double((2 * k + 1) * (2 * k + 2));
    ss = 1.0 - t2 * ss / double((2 * k + 2) * (2 * k + 3));
  }
  c = cs;
  s = t * ss;
}

}  // namespace

std::complex<double> unitTurn(long long num, long long den) {
  long long r = num % den;
  if (r < 0) r += den;
  // The octant o of the angle and the part of an octant beyond it, rest / den.
  const long long eighths = 8 * r;
  const long long o = eighths / den;
  const long long rest = eighths - o * den;
  double c, s;
  if (o % 2 == 0) {
    taylorCosSin(quarterPi * (double(rest) / double(den)), c, s);
  } else {
    // The angle lies (den - rest)/den of an octant below the next quarter turn.
    double c1, s1;
    taylorCosSin(quarterPi * (double(den - rest) / double(den)), c1, s1);
    c = s1;
    s = c1;
  }
  switch (o / 2) {
    case 0: return {c, s};
    case 1: return {-s, c};
    case 2: return {-c, -s};
    default: return {s, -c};
  }
}

FourierPlan::FourierPlan(size_t n) : n_(n), m_(1) {
  while (m_ < 2 * n_ - 1) m_ *= 2;
  const long long nn = static_cast<long long>(n_);
  chirp_.resize(n_);
  for (long long k = 0; k < nn; ++k) chirp_[size_t(k)] = unitTurn(-((k * k) % (2 * nn)), 2 * nn);
  twiddle_.resize(m_ / 2);
  for (size_t j = 0; j < m_ / 2; ++j) twiddle_[j] = unitTurn(-static_cast<long long>(j), static_cast<long long>(m_));
  kernel_.assign(m_, {0.0, 0.0});
  kernel_[0] = std::conj(chirp_[0]);
  for (size_t j = 1; j < n_; ++j) kernel_[j] = kernel_[m_ - j] = std::conj(chirp_[j]);
  radix2(kernel_.data(), false);
  work_.resize(m_);
}

// In-place radix-2 transform of the m values of a, iterative, bit-reversed
// order first; the inverse uses the conjugate twiddles and is not divided by m.
void FourierPlan::radix2(std::complex<double>* a, bool inverse) const {
  for (size_t i = 1, j = 0; i < m_; ++i) {
    size_t bit = m_ >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= m_; len *= 2) {
    const size_t step = m_ / len;
    for (size_t start = 0; start < m_; start += len) {
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> w = inverse ? std::conj(twiddle_[k * step]) : twiddle_[k * step];
        const std::complex<double> u = a[start + k];
        const std::complex<double> p = a[start + k + len / 2];
        // The product written out: std::complex's operator* may take another path for infinities.
        const std::complex<double> v(p.real() * w.real() - p.imag() * w.imag(),
                                     p.real() * w.imag() + p.imag() * w.real());
        a[start + k] = u + v;
        a[start + k + len / 2] = u - v;
      }
    }
  }
}

void FourierPlan::forward(std::complex<double>* x) {
  // X[k] = chirp[k] * sum_t (x[t] chirp[t]) conj(chirp[k - t]): a convolution.
  const auto times = [](std::complex<double> p, std::complex<double> q) {
    return std::complex<double>(p.real() * q.real() - p.imag() * q.imag(), p.real() * q.imag() + p.imag() * q.real());
  };
  for (size_t t = 0; t < m_; ++t) work_[t] = t < n_ ? times(x[t], chirp_[t]) : std::complex<double>(0.0, 0.0);
  radix2(work_.data(), false);
  for (size_t j = 0; j < m_; ++j) work_[j] = times(work_[j], kernel_[j]);
  radix2(work_.data(), true);
  const double scale = 1.0 / double(m_);  // a power of two: exact
  for (size_t k = 0; k < n_; ++k) x[k] = times(work_[k] * scale, chirp_[k]);
}

void FourierPlan::inverse(std::complex<double>* x) {
  for (size_t k = 0; k < n_; ++k) x[k] = std::conj(x[k]);
  forward(x);
  for (size_t k = 0; k < n_; ++k) x[k] = std::conj(x[k]);
}

}  // namespace tarno::prep
