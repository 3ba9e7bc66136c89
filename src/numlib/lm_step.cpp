// The Levenberg-Marquardt parameter by Moré's safeguarded Newton iteration;
// each trial parameter costs one blocked reduction of the small triangle.
#include "numlib/lm_step.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/capacity.h"
#include "core/thread_instance.h"
#include "numlib/lm_qr.h"

namespace tarno {

namespace {

// The trial solves' storage at the capacities: 1.6 MB.
struct StepWork {
  double wa1[maxw];
  double wa2[maxw];
  double strial[static_cast<int64_t>(maxw) * (maxw + 1)];  // triangle of the last trial, leading dimension n
};
// One instance for each thread that fits, made at its first use and kept
// until the thread ends: networks fitted at once each have their own.
StepWork& stepWork() { return threadInstance<StepWork>(); }

}  // namespace

double lmNorm(int32_t n, const double* x) {
  double ss = 0.0;
  for (int32_t i = 0; i < n; ++i) ss = ss + x[i] * x[i];
  if (ss >= 1.0e-280 && ss <= 1.0e280) return std::sqrt(ss);
  // Squares out of range: sum the squares of x / max |x|.
  double big = 0.0;
  for (int32_t i = 0; i < n; ++i) big = std::max(big, std::fabs(x[i]));
  if (big == 0.0 || !std::isfinite(big)) return big;
  double sc = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double q = x[i] / big;
    sc = sc + q * q;
  }
  return big * std::sqrt(sc);
}

int32_t lmPar(int32_t n, const double* r, int32_t ldr, const int32_t* ipvt, const double* diag,
              const double* qtf, double delta, double* par, double* x) {
  StepWork& sw = stepWork();
  const double dwarf = DBL_MIN;
  auto rr = [&](int32_t i, int32_t j) { return r[static_cast<int64_t>(j) * ldr + i]; };

  // Gauss-Newton direction; a zero pivot truncates it.
  bool fullrank = true;
  for (int32_t j = 0; j < n; ++j) fullrank = fullrank && rr(j, j) != 0.0;
  triSolve(n, r, ldr, qtf, sw.wa1);
  for (int32_t j = 0; j < n; ++j) x[ipvt[j]] = sw.wa1[j];
  for (int32_t j = 0; j < n; ++j) sw.wa2[j] = diag[j] * x[j];
  double dxnorm = lmNorm(n, sw.wa2);
  double fp = dxnorm - delta;
  if (fp <= 0.1 * delta) {
    *par = 0.0;
    return 0;
  }

  // Lower bound from the Newton step at par = 0 (zero when R is singular).
  double parl = 0.0;
  if (fullrank) {
    for (int32_t j = 0; j < n; ++j) {
      const int32_t l = ipvt[j];
      sw.wa1[j] = diag[l] * (sw.wa2[l] / dxnorm);
    }
    for (int32_t j = 0; j < n; ++j) {
      double sum = 0.0;
      for (int32_t i = 0; i < j; ++i) sum = sum + rr(i, j) * sw.wa1[i];
      sw.wa1[j] = (sw.wa1[j] - sum) / rr(j, j);
    }
    const double temp = lmNorm(n, sw.wa1);
    parl = ((fp / delta) / temp) / temp;
  }

  // Upper bound from the scaled gradient.
  for (int32_t j = 0; j < n; ++j) {
    double sum = 0.0;
    for (int32_t i = 0; i <= j; ++i) sum = sum + rr(i, j) * qtf[i];
    sw.wa1[j] = sum / diag[ipvt[j]];
  }
  const double gnorm = lmNorm(n, sw.wa1);
  double paru = gnorm / delta;
  if (paru == 0.0) paru = dwarf / std::min(delta, 0.1);

  double p = std::min(std::max(*par, parl), paru);
  if (p == 0.0) p = gnorm / dxnorm;

  int32_t iter = 0;
  for (;;) {
    ++iter;
    if (p == 0.0) p = std::max(dwarf, 0.001 * paru);
    lmSolve(n, r, ldr, ipvt, diag, qtf, p, x, sw.strial, n);
    for (int32_t j = 0; j < n; ++j) sw.wa2[j] = diag[j] * x[j];
    dxnorm = lmNorm(n, sw.wa2);
    const double fpold = fp;
    fp = dxnorm - delta;
    if (std::fabs(fp) <= 0.1 * delta || (parl == 0.0 && fp <= fpold && fpold < 0.0) || iter == 10) break;

    // Newton correction: solve S^T y = D^2 x / |D x| in pivoted order.
    for (int32_t j = 0; j < n; ++j) {
      const int32_t l = ipvt[j];
      sw.wa1[j] = diag[l] * (sw.wa2[l] / dxnorm);
    }
    for (int32_t j = 0; j < n; ++j) {
      const double* sj = sw.strial + static_cast<int64_t>(j) * n;
      double sum = 0.0;
      for (int32_t i = 0; i < j; ++i) sum = sum + sj[i] * sw.wa1[i];
      sw.wa1[j] = sj[j] != 0.0 ? (sw.wa1[j] - sum) / sj[j] : 0.0;
    }
    const double temp = lmNorm(n, sw.wa1);
    const double parc = ((fp / delta) / temp) / temp;
    if (fp > 0.0) parl = std::max(parl, p);
    if (fp < 0.0) paru = std::min(paru, p);
    p = std::max(parl, p + parc);
  }
  *par = p;
  return iter;
}

}  // namespace tarno
