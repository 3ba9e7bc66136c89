// The QR estimate of the Lyapunov exponents from the derivatives of the fitted
// map, keeping every per-observation logarithm for the standard errors.
#include "lyapunov/exponent_estimate.h"

#include <cmath>

#include "core/capacity.h"
#include "lyapunov/matrix_kernels.h"

namespace tarno {

namespace {

constexpr int32_t ldm = maxlag;

// Working matrices, maxlag x maxlag with leading dimension maxlag, 16 KB: the
// Jacobian of the observation, the orthogonal factor carried along the
// sample, the product (factored in place), the triangular factor and the
// work matrix.
struct EstimateWork {
  double jmat[ldm * ldm];
  double qmat[ldm * ldm];
  double pmat[ldm * ldm];
  double rmat[ldm * ldm];
  double wmat[ldm * ldm];
  double cvec[ldm];
  double dvec[ldm];
};
thread_local EstimateWork ew;  // one for each thread that fits

// The logarithm of a magnitude, or the floor when it is not above tol.
double logterm(double m, double tol) { return (m > tol) ? std::log(m) : lyafloor; }

}  // namespace

// One lag: the mean of ln|f'(t)|. Two or more lags: for each observation in
// order, P = J(t) * Q is factored as P = Q+ * R, Q+ is carried to the next
// observation, and term i is ln|R(i, i)|.
void estimateExponents(int32_t nlag, int32_t ntobs, const double* deriv, int32_t ld, double* lambda, double* lterm) {
  if (nlag == 1) {
    double sum = 0.0;
    for (int32_t t = 0; t < ntobs; ++t) {
      lterm[t] = logterm(std::fabs(deriv[t]), lyatold);
      sum = sum + lterm[t];
    }
    lambda[0] = sum / ntobs;
    return;
  }

  for (int32_t i = 0; i < nlag; ++i) lambda[i] = 0.0;
  for (int32_t j = 0; j < nlag; ++j) {
    for (int32_t i = 0; i < nlag; ++i) ew.qmat[i + j * ldm] = (i == j) ? 1.0 : 0.0;
  }
  for (int32_t t = 0; t < ntobs; ++t) {
    // Companion matrix: the derivatives in the first row, ones below the diagonal.
    for (int32_t j = 0; j < nlag; ++j) {
      for (int32_t i = 0; i < nlag; ++i) ew.jmat[i + j * ldm] = 0.0;
      ew.jmat[j * ldm] = deriv[t + j * ld];
    }
    for (int32_t i = 1; i < nlag; ++i) ew.jmat[i + (i - 1) * ldm] = 1.0;

    companionProduct(ew.jmat, nlag, ew.qmat, ew.pmat, ldm);
    QRFACT(ew.pmat, nlag, ldm, ew.cvec, ew.dvec);
    QRFORM(ew.pmat, nlag, ldm, ew.dvec, ew.rmat, ew.qmat, ew.wmat);

    for (int32_t i = 0; i < nlag; ++i) {
      const double term = logterm(std::fabs(ew.rmat[i + i * ldm]), lyatolr);
      lterm[t + i * maxobs] = term;
      lambda[i] = lambda[i] + term;
    }
  }
  for (int32_t i = 0; i < nlag; ++i) lambda[i] = lambda[i] / ntobs;
}

int32_t flooredTerms(int32_t ntobs, const double* column) {
  int32_t n = 0;
  for (int32_t t = 0; t < ntobs; ++t) n += column[t] == lyafloor ? 1 : 0;
  return n;
}

}  // namespace tarno
