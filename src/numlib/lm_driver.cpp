// Moré's trust-region Levenberg-Marquardt iteration: scaling from the
// Jacobian's column norms, the ratio test, radius updates and the stopping tests.
#include "numlib/lm_driver.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/capacity.h"
#include "core/thread_instance.h"
#include "numlib/lm_qr.h"
#include "numlib/lm_step.h"

namespace tarno {

namespace {

constexpr double factor = 100.0;  // first radius factor when the Cauchy step is not usable
constexpr int32_t maxrun = 5;     // steps of the maximum length in a row that end the solve

// Points, residuals and the factorisation of one solve, at the capacities: 1.8 MB.
struct DriverWork {
  double pbuf[2][maxw];        // current and trial point
  double fbuf[2][maxobs];      // their residuals
  double sbuf[2][maxobs];      // their weighted residuals
  double xbest[maxw];
  double diag[maxw];
  double step[maxw];
  double wa[maxw];
  double r[static_cast<int64_t>(maxw) * maxw];  // leading dimension n
  double qtf[maxw];
  double acnorm[maxw];
  int32_t ipvt[maxw];
};
// One instance for each thread that fits, made at its first use and kept
// until the thread ends: networks fitted at once each have their own.
DriverWork& driverWork() { return threadInstance<DriverWork>(); }

// Largest cosine between the weighted residuals and a Jacobian column.
double gradcos(int32_t n, double fnorm) {
  DriverWork& dw = driverWork();
  if (fnorm == 0.0) return 0.0;
  double gnorm = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t l = dw.ipvt[j];
    if (dw.acnorm[l] == 0.0) continue;
    const double* rj = dw.r + static_cast<int64_t>(j) * n;
    double sum = 0.0;
    for (int32_t i = 0; i <= j; ++i) sum = sum + rj[i] * (dw.qtf[i] / fnorm);
    gnorm = std::max(gnorm, std::fabs(sum / dw.acnorm[l]));
  }
  return gnorm;
}

// Scaled length |g_s|^3 / |J D^-2 g|^2 of the Cauchy step, g_s = D^-1 J^T f_s;
// 0 when it is not defined.
double cauchylen(int32_t n) {
  DriverWork& dw = driverWork();
  for (int32_t j = 0; j < n; ++j) {
    const double* rj = dw.r + static_cast<int64_t>(j) * n;
    double sum = 0.0;
    for (int32_t i = 0; i <= j; ++i) sum = sum + rj[i] * dw.qtf[i];
    dw.wa[dw.ipvt[j]] = sum / dw.diag[dw.ipvt[j]];
  }
  const double gs = lmNorm(n, dw.wa);
  for (int32_t l = 0; l < n; ++l) dw.step[l] = dw.wa[l] / dw.diag[l];
  for (int32_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int32_t j = i; j < n; ++j) sum = sum + dw.r[static_cast<int64_t>(j) * n + i] * dw.step[dw.ipvt[j]];
    dw.wa[i] = sum;
  }
  const double jv = lmNorm(n, dw.wa);
  const double len = ((gs / jv) * (gs / jv)) * gs;
  return std::isfinite(len) ? len : 0.0;
}

// Weighted residuals s = fscale * f and their norm.
double weigh(int32_t m, const double* fscale, const double* f, double* s) {
  for (int32_t t = 0; t < m; ++t) s[t] = fscale[t] * f[t];
  return lmNorm(m, s);
}

double scalednorm(int32_t n, const double* d, const double* v) {
  DriverWork& dw = driverWork();
  for (int32_t j = 0; j < n; ++j) dw.wa[j] = d[j] * v[j];
  return lmNorm(n, dw.wa);
}

}  // namespace

void lmControl(const int32_t* ipar, const double* rpar, LmControl* ctl) {
  const double eps23 = std::cbrt(macheps) * std::cbrt(macheps);
  ctl->mxiter = ipar[2] > 0 ? ipar[2] : 100;
  ctl->maxfcn = ipar[3] > 0 ? ipar[3] : 400;
  ctl->maxjac = ipar[4] > 0 ? ipar[4] : 400;
  ctl->autoscale = ipar[5] == 1 ? 1 : 0;
  ctl->gradtl = rpar[0] >= 0.0 ? rpar[0] : eps23;
  ctl->steptl = rpar[1] >= 0.0 ? rpar[1] : eps23;
  ctl->rftol = rpar[2] >= 0.0 ? rpar[2] : std::max(eps23, 1.0e-20);
  ctl->aftol = rpar[3] >= 0.0 ? rpar[3] : std::max(macheps * macheps, 1.0e-40);
  ctl->falstl = rpar[4] >= 0.0 ? rpar[4] : 100.0 * macheps;
  ctl->stepmx = rpar[5];
  ctl->delta = rpar[6];
}

void lmDrive(NlsFcn fcn, NlsJac jac, int32_t m, int32_t n, const double* xguess, double* xscale,
            const double* fscale, const LmControl& ctl, double* x, double* fvec, double* fjac, int32_t ldfjac,
            LmResult* res) {
  DriverWork& dw = driverWork();
  LmResult out{LmStop::refused, 0, 0, 0, 0.0, std::nan("")};
  for (int32_t k = 0; k < n; ++k) x[k] = xguess[k];
  if (m < 1 || n < 1 || m < n || m > maxobs || n > maxw || ldfjac < m) {
    if (res != nullptr) *res = out;
    return;
  }

  double* xc = dw.pbuf[0];
  double* xt = dw.pbuf[1];
  double* fc = dw.fbuf[0];
  double* ft = dw.fbuf[1];
  double* sc = dw.sbuf[0];
  double* st = dw.sbuf[1];
  for (int32_t k = 0; k < n; ++k) xc[k] = xguess[k];
  if (ctl.autoscale == 1) {
    for (int32_t k = 0; k < n; ++k) xscale[k] = 1.0;
  }
  double stepmx = ctl.stepmx;
  if (stepmx <= 0.0) {
    for (int32_t k = 0; k < n; ++k) dw.step[k] = 1.0;
    stepmx = 1000.0 * std::max(scalednorm(n, xscale, xc), scalednorm(n, xscale, dw.step));
  }

  // The start is the best point so far.
  fcn(m, n, xc, fc);
  out.nfev = 1;
  double fnorm = weigh(m, fscale, fc, sc);
  double fbest = fnorm;
  for (int32_t t = 0; t < m; ++t) fvec[t] = fc[t];
  for (int32_t k = 0; k < n; ++k) dw.xbest[k] = xc[k];

  double delta = 0.0;
  double xnorm = 0.0;
  double par = 0.0;
  int32_t nrun = 0;  // accepted steps of the maximum length in a row
  LmStop stop = LmStop::absfunc;
  bool ended = 0.5 * fnorm * fnorm <= ctl.aftol;
  while (!ended) {
    if (out.njev >= ctl.maxjac) {
      stop = LmStop::maxjac;
      break;
    }
    jac(m, n, xc, fjac, ldfjac);
    ++out.njev;
    lmQrFactor(m, n, fjac, ldfjac, fscale, sc, dw.r, n, dw.ipvt, dw.qtf, dw.acnorm);

    if (out.njev == 1) {
      for (int32_t k = 0; k < n; ++k) dw.diag[k] = ctl.autoscale == 1 ? (dw.acnorm[k] != 0.0 ? dw.acnorm[k] : 1.0) : xscale[k];
      xnorm = scalednorm(n, dw.diag, xc);
      delta = ctl.delta > 0.0 ? ctl.delta : cauchylen(n);
      if (delta == 0.0) delta = xnorm != 0.0 ? factor * xnorm : factor;
      delta = std::min(delta, stepmx);
    }
    const double gnorm = gradcos(n, fnorm);
    out.gnorm = gnorm;
    if (gnorm <= ctl.gradtl) {
      stop = LmStop::gradient;
      break;
    }
    if (ctl.autoscale == 1) {
      for (int32_t k = 0; k < n; ++k) {
        dw.diag[k] = std::max(dw.diag[k], dw.acnorm[k]);
        xscale[k] = dw.diag[k];
      }
    }

    // Trial steps until one is accepted or a test ends the solve.
    bool accepted = false;
    while (!accepted && !ended) {
      lmPar(n, dw.r, n, dw.ipvt, dw.diag, dw.qtf, delta, &par, dw.step);
      for (int32_t k = 0; k < n; ++k) {
        dw.step[k] = -dw.step[k];
        xt[k] = xc[k] + dw.step[k];
      }
      const double pnorm = scalednorm(n, dw.diag, dw.step);
      if (out.iter == 0) delta = std::min(delta, pnorm);

      fcn(m, n, xt, ft);
      ++out.nfev;
      const double fnorm1 = weigh(m, fscale, ft, st);
      if (fnorm1 < fbest) {
        fbest = fnorm1;
        for (int32_t t = 0; t < m; ++t) fvec[t] = ft[t];
        for (int32_t k = 0; k < n; ++k) dw.xbest[k] = xt[k];
      }

      // Actual and predicted relative reductions of the sum of squares and
      // the directional derivative along the step.
      double actred = -1.0;
      if (0.1 * fnorm1 < fnorm) actred = 1.0 - (fnorm1 / fnorm) * (fnorm1 / fnorm);
      for (int32_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int32_t j = i; j < n; ++j) sum = sum + dw.r[static_cast<int64_t>(j) * n + i] * dw.step[dw.ipvt[j]];
        dw.wa[i] = sum;
      }
      const double temp1 = lmNorm(n, dw.wa) / fnorm;
      const double temp2 = (std::sqrt(par) * pnorm) / fnorm;
      const double prered = temp1 * temp1 + temp2 * temp2 / 0.5;
      const double dirder = -(temp1 * temp1 + temp2 * temp2);
      const double ratio = prered != 0.0 ? actred / prered : 0.0;

      // Radius update.
      if (ratio <= 0.25) {
        double temp = actred >= 0.0 ? 0.5 : 0.5 * dirder / (dirder + 0.5 * actred);
        if (0.1 * fnorm1 >= fnorm || temp < 0.1) temp = 0.1;
        delta = temp * std::min(delta, pnorm / 0.1);
        par = par / temp;
      } else if (par == 0.0 || ratio >= 0.75) {
        delta = pnorm / 0.5;
        par = 0.5 * par;
      }
      delta = std::min(delta, stepmx);

      accepted = ratio >= 1.0e-4;
      if (accepted) {
        std::swap(xc, xt);
        std::swap(fc, ft);
        std::swap(sc, st);
        fnorm = fnorm1;
        xnorm = scalednorm(n, dw.diag, xc);
        ++out.iter;
        nrun = pnorm >= 0.99 * stepmx ? nrun + 1 : 0;
      }

      // Stopping tests, the convergence tests first.
      ended = true;
      if (accepted && 0.5 * fnorm * fnorm <= ctl.aftol) {
        stop = LmStop::absfunc;
      } else if (std::fabs(actred) <= ctl.rftol && prered <= ctl.rftol && 0.5 * ratio <= 1.0) {
        stop = LmStop::relfunc;
      } else if (accepted && delta <= ctl.steptl * xnorm) {
        stop = LmStop::step;
      } else if (!accepted && delta <= ctl.falstl * xnorm) {
        stop = LmStop::falseconv;
      } else if (nrun >= maxrun) {
        stop = LmStop::maxsteps;
      } else if (out.nfev >= ctl.maxfcn) {
        stop = LmStop::maxfcn;
      } else if (accepted && out.iter >= ctl.mxiter) {
        stop = LmStop::maxiter;
      } else if ((std::fabs(actred) <= macheps && prered <= macheps && 0.5 * ratio <= 1.0) || delta <= macheps * xnorm ||
                 gnorm <= macheps) {
        stop = LmStop::noprogress;
      } else {
        ended = false;
      }
    }
  }

  for (int32_t k = 0; k < n; ++k) x[k] = dw.xbest[k];
  out.stop = stop;
  out.ssq = fbest * fbest;
  if (res != nullptr) *res = out;
}

}  // namespace tarno
