// The exponent step of one fitted network: the capacity guard, the QR estimate,
// the HAC standard errors and the exponent block, in this order.
#include "lyapunov/lyapex.h"


#include "core/capacity.h"
#include "core/thread_instance.h"
#include "lyapunov/exponent_estimate.h"
#include "lyapunov/exponent_report.h"
#include "lyapunov/hac_errors.h"
#include "state/run_state.h"

namespace tarno {

namespace {

// Per-observation terms (t, i) at lterm[t + i * maxobs], and the three
// errors: 1.1 MB at the capacities.
struct ExponentWork {
  double lterm[maxobs * maxlag];
  double senw[maxlag];
  double sepz[maxlag];
  double seqs[maxlag];
};
// One instance for each thread that fits, made at its first use and kept
// until the thread ends: networks fitted at once each have their own.
ExponentWork& exponentWork() { return threadInstance<ExponentWork>(); }

}  // namespace

// More than maxlag lags: the console gets the capacity message and the call
// returns without estimates, lambda untouched. Otherwise the exponents, their
// errors and the block on the report file (open for appending) and the console;
// fitquality.floored gets each exponent's terms at the floor.
// With no lag there is nothing to estimate and the block is its header alone.
void LYAPEX(int32_t nlag, int32_t ntobs, const double* deriv, int32_t ld, double* lambda) {
  ExponentWork& xw = exponentWork();
  if (nlag > maxlag) {
    RecordWriter::console().writeFree({" Check the parameter of matrix dimension", maxlag, nlag});
    return;
  }
  if (nlag >= 1) {
    estimateExponents(nlag, ntobs, deriv, ld, lambda, xw.lterm);
    for (int32_t i = 0; i < nlag; ++i) fitquality.floored[i] = flooredTerms(ntobs, xw.lterm + i * maxobs);
    fitquality.measured = true;
    HACSE(nlag, ntobs, lambda, xw.lterm, xw.senw, xw.sepz, xw.seqs);
  }
  exponentReport(nlag, lambda, xw.senw, xw.sepz, xw.seqs, report, RecordWriter::console());
}

}  // namespace tarno
