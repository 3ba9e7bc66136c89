// Surrogates of a series: its values in another order, with (nearly) its
// periodogram (IAAFT) or that of its normal scores (the Gaussian kind).
#include "surrogate.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

#include "fourier.h"
#include "normal_scores.h"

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

// The positions of x in increasing order of value, ties in the order of position.
std::vector<size_t> rankOrder(const std::vector<double>& x) {
  std::vector<size_t> order(x.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::sort(order.begin(), order.end(), [&x](size_t a, size_t b) { return x[a] < x[b] || (x[a] == x[b] && a < b); });
  return order;
}

// (x[n-1] - x[0])^2 / sum (x - mean)^2, 0 for a constant series (n >= 2).
double endJumpOf(const std::vector<double>& x) {
  const size_t n = x.size();
  double mean = 0.0, squares = 0.0;
  for (double v : x) mean += v;
  mean /= double(n);
  for (double v : x) squares += (v - mean) * (v - mean);
  return squares > 0.0 ? (x[n - 1] - x[0]) * (x[n - 1] - x[0]) / squares : 0.0;
}

// The amplitudes of the discrete Fourier transform of x.
std::vector<double> amplitudesOf(FourierPlan& plan, const std::vector<double>& x) {
  const size_t n = x.size();
  std::vector<std::complex<double>> f(n);
  for (size_t t = 0; t < n; ++t) f[t] = {x[t], 0.0};
  plan.forward(f.data());
  std::vector<double> a(n);
  for (size_t k = 0; k < n; ++k) a[k] = std::sqrt(f[k].real() * f[k].real() + f[k].imag() * f[k].imag());
  return a;
}

// The rounds of both kinds: the spectral steps rearrange v (x itself for
// IAAFT, its normal scores for the Gaussian kind) toward the reference
// amplitudes, the first round's target, corrected band by band while the
// result's periodogram departs from the reference's; out.x receives the
// best round's arrangement of v. n >= 2.
Surrogate surrogateRounds(FourierPlan& plan, const std::vector<double>& v, const std::vector<double>& reference,
                          int64_t seed) {
  const size_t n = v.size();
  Surrogate out;
  out.x = v;
  SplitMix random(static_cast<uint64_t>(seed));
  for (size_t i = n; i > 1; --i) std::swap(out.x[i - 1], out.x[random.below(i)]);

  std::vector<double> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::complex<double>> f(n);

  // The target of the spectral step: the reference at first, then corrected
  // band by band for what the rank ordering takes away.
  std::vector<double> target = reference;
  std::vector<size_t> order(n);
  std::vector<double> y(n), next(n), best;
  bool bestFixed = false;
  for (;;) {
    ++out.rounds;
    out.fixedPoint = false;
    for (int32_t step = 0; step < surrogateIterationCap; ++step) {
      ++out.iterations;
      // The target amplitudes with the phases of the current series (a term
      // without a phase, of modulus 0, takes its amplitude as a real number).
      for (size_t t = 0; t < n; ++t) f[t] = {out.x[t], 0.0};
      plan.forward(f.data());
      for (size_t k = 0; k < n; ++k) {
        const double modulus = std::sqrt(f[k].real() * f[k].real() + f[k].imag() * f[k].imag());
        f[k] = modulus > 0.0 ? std::complex<double>(target[k] * (f[k].real() / modulus),
                                                    target[k] * (f[k].imag() / modulus))
                             : std::complex<double>(target[k], 0.0);
      }
      plan.inverse(f.data());
      for (size_t t = 0; t < n; ++t) y[t] = f[t].real();
      // The values of v in the rank order of y.
      order = rankOrder(y);
      for (size_t j = 0; j < n; ++j) next[order[j]] = sorted[j];
      if (next == out.x) {
        out.fixedPoint = true;
        break;
      }
      out.x.swap(next);
    }
    // The periodogram of the result against the reference, band by band: the
    // share of the reference's power that the result has in other bands.
    for (size_t t = 0; t < n; ++t) f[t] = {out.x[t], 0.0};
    plan.forward(f.data());
    double misplaced = 0.0, total = 0.0;
    for (size_t lo = 1; lo <= n / 2; lo += surrogateBand) {
      const size_t hi = std::min(n / 2, lo + surrogateBand - 1);
      double want = 0.0, have = 0.0;
      for (size_t k = lo; k <= hi; ++k) {
        want += reference[k] * reference[k];
        have += f[k].real() * f[k].real() + f[k].imag() * f[k].imag();
      }
      misplaced += std::fabs(have - want);
      total += want;
      // The band's correction, kept at its first frequency: the square root
      // of the power ratio, within a factor of 2 either way.
      next[lo] = std::sqrt(std::clamp(have > 0.0 ? want / have : 4.0, 0.25, 4.0));
    }
    const double deviation = total > 0.0 ? misplaced / total : 0.0;
    if (out.rounds == 1 || deviation < out.bandDeviation) {
      out.bandDeviation = deviation;
      best = out.x;
      bestFixed = out.fixedPoint;
    }
    if (deviation <= surrogateBandTolerance || out.rounds == surrogateRoundCap) break;
    for (size_t lo = 1; lo <= n / 2; lo += surrogateBand) {
      for (size_t k = lo; k <= std::min(n / 2, lo + surrogateBand - 1); ++k) {
        target[k] *= next[lo];
        target[n - k] = target[k];
      }
    }
  }
  out.x.swap(best);
  out.fixedPoint = bestFixed;
  return out;
}

// The power of each band of surrogateBand frequencies (1..n/2) of the
// amplitudes a, as a share of their power in all of them.
std::vector<double> bandShares(const std::vector<double>& a) {
  const size_t n = a.size();
  std::vector<double> shares;
  double total = 0.0;
  for (size_t lo = 1; lo <= n / 2; lo += surrogateBand) {
    double p = 0.0;
    for (size_t k = lo; k <= std::min(n / 2, lo + surrogateBand - 1); ++k) p += a[k] * a[k];
    shares.push_back(p);
    total += p;
  }
  for (double& p : shares) p = total > 0.0 ? p / total : 0.0;
  return shares;
}

}  // namespace

Surrogate iaaftSurrogate(const std::vector<double>& x, int64_t seed) {
  const size_t n = x.size();
  if (n < 2) {
    Surrogate out;
    out.x = x;
    out.fixedPoint = true;
    return out;
  }
  FourierPlan plan(n);
  Surrogate out = surrogateRounds(plan, x, amplitudesOf(plan, x), seed);
  out.endJump = endJumpOf(x);
  return out;
}

Surrogate gaussianSurrogate(const std::vector<double>& x, int64_t seed) {
  const size_t n = x.size();
  if (n < 2) return iaaftSurrogate(x, seed);
  const std::vector<double> scores = normalScores(n);
  const std::vector<size_t> ranks = rankOrder(x);
  std::vector<double> g(n);
  for (size_t j = 0; j < n; ++j) g[ranks[j]] = scores[j];
  FourierPlan plan(n);
  std::vector<double> reference = amplitudesOf(plan, g);

  // The scores are a static transform of the latent Gaussian series, which
  // weakens its correlations a little (by the ranks' resolution), and putting
  // the values back in the result's rank order weakens them once more. The
  // loss of one such step, band by band, is measured on a Gaussian series
  // with the scores' amplitudes and random phases (from the seed): the band
  // shares of its own scores' periodogram against its own. The reference is
  // raised by it twice over, its total power kept.
  SplitMix random(static_cast<uint64_t>(seed) ^ 0x5DEECE66Dull);
  std::vector<std::complex<double>> f(n, {0.0, 0.0});
  for (size_t k = 1; k <= n / 2; ++k) {
    const std::complex<double> turn = unitTurn(static_cast<long long>(random.below(1ull << 32)), 1ll << 32);
    f[k] = reference[k] * (2 * k == n ? std::complex<double>(turn.real() < 0.0 ? -1.0 : 1.0, 0.0) : turn);
    if (2 * k != n) f[n - k] = std::conj(f[k]);
  }
  plan.inverse(f.data());
  std::vector<double> u(n), su(n);
  for (size_t t = 0; t < n; ++t) u[t] = f[t].real();
  const std::vector<size_t> uRanks = rankOrder(u);
  for (size_t j = 0; j < n; ++j) su[uRanks[j]] = scores[j];
  const std::vector<double> before = bandShares(amplitudesOf(plan, u)), after = bandShares(amplitudesOf(plan, su));
  double total = 0.0, raised = 0.0;
  for (size_t k = 1; k < n; ++k) total += reference[k] * reference[k];
  for (size_t k = 1; k <= n / 2; ++k) {
    const size_t b = (k - 1) / surrogateBand;
    const double loss = before[b] > 0.0 && after[b] > 0.0 ? after[b] / before[b] : 1.0;
    reference[k] /= std::clamp(loss, 0.5, 2.0);
    reference[n - k] = reference[k];
  }
  for (size_t k = 1; k < n; ++k) raised += reference[k] * reference[k];
  for (size_t k = 1; k < n; ++k) reference[k] *= std::sqrt(total / raised);

  Surrogate out = surrogateRounds(plan, g, reference, seed);
  out.endJump = endJumpOf(x);
  // The values of x in the rank order of the scores' surrogate.
  std::vector<double> sorted = x;
  std::sort(sorted.begin(), sorted.end());
  const std::vector<size_t> order = rankOrder(out.x);
  for (size_t j = 0; j < n; ++j) out.x[order[j]] = sorted[j];
  return out;
}

Surrogate makeSurrogate(SurrogateKind kind, const std::vector<double>& x, int64_t seed) {
  return kind == SurrogateKind::Gaussian ? gaussianSurrogate(x, seed) : iaaftSurrogate(x, seed);
}

}  // namespace tarno::prep
