// HAC standard errors of the exponents from their per-observation terms, with
// the Newey/West, Parzen and quadratic spectral kernels and plug-in bandwidths.
#include "lyapunov/hac_errors.h"

#include <cmath>
#include <cstring>

#include "core/capacity.h"
#include "core/isa_level.h"
#include "pool/parallel_rows.h"

namespace tarno {

double bartlettWeight(double x) { return 1.0 - x; }

double parzenWeight(double x) {
  if (x <= 0.5) return 1.0 - 6.0 * (x * x) + 6.0 * (x * x * x);
  const double y = 1.0 - x;
  return 2.0 * (y * y * y);
}

double qsWeight(double x) {
  const double z = (x * qs6pi) / 5.0;
  return (std::sin(z) / z - std::cos(z)) * 25.0 / ((x * x) * qs12p2);
}

double hacRho(const double* l, int32_t T) {
  double num = 0.0;
  double den = 0.0;
  for (int32_t t = 1; t < T; ++t) {
    num = num + l[t] * l[t - 1];
    den = den + l[t - 1] * l[t - 1];
  }
  return num / den;
}

// alpha1 = 4 rho^2 / ((1 - rho)^2 (1 + rho)^2), alpha2 = 4 rho^2 / (1 - rho)^4;
// S_NW = 1.1447 (alpha1 T)^(1/3), S_PZ = 2.6614 (alpha2 T)^0.2, S_QS = 1.3221 (alpha2 T)^0.2.
void hacBandwidth(double rho, int32_t T, double& snw, double& spz, double& sqs) {
  const double rho2 = rho * rho;
  const double m2 = (1.0 - rho) * (1.0 - rho);
  const double p2 = (1.0 + rho) * (1.0 + rho);
  const double alpha1 = 4.0 * rho2 / (m2 * p2);
  const double alpha2 = 4.0 * rho2 / (m2 * m2);
  const double dt = T;
  snw = bwnwf * std::pow(alpha1 * dt, bwnwe);
  spz = bwpzf * std::pow(alpha2 * dt, bwpqe);
  sqs = bwqsf * std::pow(alpha2 * dt, bwpqe);
}

namespace {

constexpr int32_t lanes = 8;

// Pair k = 0..n-1 is x(k) l(k). Lane p sums the pairs k = p (mod 8) in
// increasing k; the lanes are then combined pairwise in a fixed tree. The
// eight independent lanes let the loop run in vector registers with the same
// result in every build. gammaFinish adds the pairs from k on (k a multiple of
// 8) to lanes that hold the pairs before k; gammaCombine is the tree.
[[gnu::always_inline]] inline void gammaFinish(double* acc, const double* x, const double* l, int32_t k, int32_t n) {
  for (; k + lanes <= n; k += lanes) {
    for (int32_t p = 0; p < lanes; ++p) acc[p] = acc[p] + x[k + p] * l[k + p];
  }
  for (int32_t p = 0; k + p < n; ++p) acc[p] = acc[p] + x[k + p] * l[k + p];
}

double gammaCombine(const double* acc) {
  return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

// hacGammas compiled for each instruction-set level, chosen once at start-up;
// other processors than x86-64 take the baseline's way.
using GammasKernel = void (*)(const double* l, int32_t T, int32_t j, double* g);

// Baseline x86-64 has too few vector registers for the block: one lag after another.
void gammasBase(const double* l, int32_t T, int32_t j, double* g) {
  for (int32_t b = 0; b < gammablock; ++b) g[b] = hacGamma(l, T, j + b);
}

#if defined(__x86_64__)
// hacGammas: the pairs that every lag of the block has go through the lags
// together, eight at a time, so that the 32 lanes are independent and no
// lane waits on its previous sum; each lag then finishes its own pairs. The
// eight lanes of a lag are two vectors of four of the compiler's vector
// extension: lane p of every operation is the scalar operation of lane p.
constexpr int32_t half = lanes / 2;
using Half = double __attribute__((vector_size(half * sizeof(double))));

[[gnu::always_inline]] inline void gammas(const double* l, int32_t T, int32_t j, double* g) {
  Half lo[gammablock] = {}, hi[gammablock] = {};
  const double* x = l + j;
  const int32_t common = T - j - (gammablock - 1);
  int32_t k = 0;
  for (; k + lanes <= common; k += lanes) {
    Half llo, lhi;
    std::memcpy(&llo, l + k, sizeof llo);
    std::memcpy(&lhi, l + k + half, sizeof lhi);
    for (int32_t b = 0; b < gammablock; ++b) {
      Half xlo, xhi;
      std::memcpy(&xlo, x + k + b, sizeof xlo);
      std::memcpy(&xhi, x + k + b + half, sizeof xhi);
      lo[b] = lo[b] + xlo * llo;
      hi[b] = hi[b] + xhi * lhi;
    }
  }
  for (int32_t b = 0; b < gammablock; ++b) {
    double acc[lanes];
    std::memcpy(acc, &lo[b], sizeof lo[b]);
    std::memcpy(acc + half, &hi[b], sizeof hi[b]);
    gammaFinish(acc, x + b, l, k, T - j - b);
    g[b] = gammaCombine(acc);
  }
}

__attribute__((target("arch=x86-64-v3"))) void gammasV3(const double* l, int32_t T, int32_t j, double* g) {
  gammas(l, T, j, g);
}

__attribute__((target("arch=x86-64-v4"))) void gammasV4(const double* l, int32_t T, int32_t j, double* g) {
  gammas(l, T, j, g);
}
#endif

GammasKernel chooseGammas() {
#if defined(__x86_64__)
  const IsaLevel level = isaLevel();
  if (level == IsaLevel::v4) return gammasV4;
  if (level == IsaLevel::v3) return gammasV3;
#endif
  return gammasBase;
}

const GammasKernel gammasKernel = chooseGammas();

}  // namespace

double hacGamma(const double* l, int32_t T, int32_t j) {
  double acc[lanes] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  gammaFinish(acc, l + j, l, 0, T - j);
  return gammaCombine(acc);
}

void hacGammas(const double* l, int32_t T, int32_t j, double* g) { gammasKernel(l, T, j, g); }

namespace {

// Standard error of the mean from the accumulated sum v over the divisor tt = T*T;
// 0.0 when the variance is not positive, or not a number.
double meanse(double v, double tt) {
  v = v / tt;
  if (!(v > 0.0)) v = 0.0;
  return std::sqrt(v);
}

// One exponent: centre the terms, take rho and gamma0, the bandwidths, then
// run the lags j = 1..T-1 once, adding 2 w_k(j / S_k) Gamma(j) to each
// kernel's accumulator; a truncated kernel takes no further lag from the
// first j with j / S_k >= 1. Each accumulator sees its lags in increasing j,
// as if the kernels were run one after the other.
void hacColumn(int32_t T, double lambda, double* l, double& senw, double& sepz, double& seqs) {
  const double tt = static_cast<double>(T * T);
  for (int32_t t = 0; t < T; ++t) l[t] = l[t] - lambda;
  const double rho = hacRho(l, T);
  double gamma0 = 0.0;
  for (int32_t t = 0; t < T; ++t) gamma0 = gamma0 + l[t] * l[t];
  double snw, spz, sqs;
  hacBandwidth(rho, T, snw, spz, sqs);

  double vnw = gamma0;
  double vpz = gamma0;
  double vqs = gamma0;
  bool nwon = true;
  bool pzon = true;
  double gblock[gammablock];
  for (int32_t j = 1; j < T; ++j) {
    // Gamma(j) from the block of lags that starts at j - (j - 1) % gammablock,
    // the last lags, too few for a block, one at a time.
    const int32_t b = (j - 1) % gammablock;
    const bool inblock = j - b + gammablock - 1 < T;
    if (inblock && b == 0) hacGammas(l, T, j, gblock);
    const double g = inblock ? gblock[b] : hacGamma(l, T, j);
    const double dj = j;
    if (nwon) {
      const double x = dj / snw;
      nwon = !(x >= 1.0);
      if (nwon) vnw = vnw + 2.0 * bartlettWeight(x) * g;
    }
    if (pzon) {
      const double x = dj / spz;
      pzon = !(x >= 1.0);
      if (pzon) vpz = vpz + 2.0 * parzenWeight(x) * g;
    }
    const double x = dj / sqs;
    vqs = vqs + 2.0 * qsWeight(x) * g;
  }

  senw = meanse(vnw, tt);
  sepz = meanse(vpz, tt);
  seqs = meanse(vqs, tt);
}

// The arguments of HACSE, shared by the tasks of its exponents.
struct HacJob {
  int32_t T;
  const double* lambda;
  double* lterm;
  double* senw;
  double* sepz;
  double* seqs;
};

void hacTask(int32_t i, void* ctx) {
  const HacJob& job = *static_cast<const HacJob*>(ctx);
  hacColumn(job.T, job.lambda[i], job.lterm + i * maxobs, job.senw[i], job.sepz[i], job.seqs[i]);
}

}  // namespace

// The exponents are independent: one pool task each, every one computed
// exactly as on a single thread.
void HACSE(int32_t nlag, int32_t T, const double* lambda, double* lterm, double* senw, double* sepz,
           double* seqs) {
  HacJob job{T, lambda, lterm, senw, sepz, seqs};
  parallelBlocks(nlag, hacTask, &job);
}

}  // namespace tarno
