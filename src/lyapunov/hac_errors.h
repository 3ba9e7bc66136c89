// HAC standard errors of the exponents: Newey/West, Parzen and quadratic
// spectral kernels, each with Andrews' AR(1) plug-in bandwidth.
#pragma once

#include <cstdint>

namespace tarno {

// Bandwidth factors and exponents, and the quadratic spectral kernel's stand-ins
// for 6 pi and 12 pi^2: single-precision constants widened to double.
constexpr double bwnwf = 1.144700050354004;     // Newey/West factor (1.1447f)
constexpr double bwnwe = 0.3333333432674408;    // Newey/West exponent (1/3f)
constexpr double bwpzf = 2.661400079727173;     // Parzen factor (2.6614f)
constexpr double bwqsf = 1.322100043296814;     // quadratic spectral factor (1.3221f)
constexpr double bwpqe = 0.20000000298023224;   // Parzen and quadratic spectral exponent (0.2f)
constexpr double qs6pi = 18.84954071044922;     // in place of 6 pi
constexpr double qs12p2 = 118.43506622314453;   // in place of 12 pi^2

// Kernel weights at x = lag / bandwidth, x > 0; the truncated kernels are meant
// for x < 1 only.
double bartlettWeight(double x);  // Bartlett: 1 - x
double parzenWeight(double x);    // Parzen: 1 - 6x^2 + 6x^3 for x <= 0.5, 2(1 - x)^3 above
double qsWeight(double x);        // quadratic spectral

// AR(1) coefficient of the centred terms l[0..T-1]:
// sum l(t) l(t-1) / sum l(t-1)^2 over t = 1..T-1, each sum in increasing t.
double hacRho(const double* l, int32_t T);

// Plug-in bandwidths of the three kernels from the AR(1) coefficient rho and T.
void hacBandwidth(double rho, int32_t T, double& snw, double& spz, double& sqs);

// Autocovariance sum Gamma(j) = sum over t = j..T-1 of l(t) l(t-j), 1 <= j < T,
// formed in eight interleaved partial sums combined in a fixed order.
double hacGamma(const double* l, int32_t T, int32_t j);

// Lags handled by one call of hacGammas.
constexpr int32_t gammablock = 4;

// g[b] = hacGamma(l, T, j + b) for b = 0..gammablock-1, the same bits, for
// 1 <= j and j + gammablock - 1 < T: the lags share the passes over l, and
// the work is compiled for x86-64-v3 and x86-64-v4 and runs at the best level
// the processor supports (baseline x86-64 and other processors: one hacGamma
// after another).
void hacGammas(const double* l, int32_t T, int32_t j, double* g);

// Standard errors of the means lambda[0..nlag-1] of the columns of lterm
// (T x nlag, leading dimension maxobs). lterm is overwritten with its centred
// values. senw, sepz, seqs receive the Newey/West, Parzen and quadratic spectral
// errors; 0.0 where the variance estimate is not positive or not a number.
// The exponents are computed as tasks of the thread pool (parallelBlocks), each
// with the same operations in the same order whatever the thread count; not to
// be called from inside a pool task.
void HACSE(int32_t nlag, int32_t T, const double* lambda, double* lterm, double* senw, double* sepz,
           double* seqs);

}  // namespace tarno
