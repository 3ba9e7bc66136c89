// The random search for starting weights: 50 tries of standard normal weights
// from the seeded generator, the one with the smallest MSE kept in wfit.
#include "estimate/random_start.h"

#include "core/capacity.h"
#include "network/network.h"
#include "numlib/random_normal.h"
#include "records/record_writer.h"
#include "state/run_state.h"

namespace tarno {

namespace {

constexpr int32_t ntries = 50;     // tries per hidden-unit count, whatever NTRY says
constexpr int32_t ndiscard = 500;  // deviates discarded at the head of every try
constexpr double bestinit = 1.0e11;

// The random search's storage at the capacities: 64 KB.
struct SearchWork {
  double wtry[maxw + ndiscard];  // the draws of one try; its weights in the first nw
  double resid[maxobs];          // the residuals of one try
  double wstart[maxw];           // the kept try, for the parameter file
};
thread_local SearchWork rsw;  // one for each thread that fits

}  // namespace

void RNDSTA() {
  const int32_t n = ser.ntobs;
  const int32_t nw = shape.nw;
  double best = bestinit;
  setSeed(rset.iseed);
  for (int32_t itry = 1; itry <= ntries; ++itry) {
    DRNNOR(nw + ndiscard, rsw.wtry);
    for (int32_t i = 0; i < nw; ++i) rsw.wtry[i] = rsw.wtry[i + ndiscard];
    NLSFCN(n, nw, rsw.wtry, rsw.resid);
    double sse = 0.0;
    for (int32_t t = 0; t < n; ++t) sse = sse + rsw.resid[t] * rsw.resid[t];
    const double mse = sse / n;
    // The first try is kept beforehand, so that the fit starts from it when no
    // try scores below the initial best; a later try replaces the kept one
    // only with a strictly smaller MSE.
    if (itry == 1 || mse < best) {
      if (mse < best) best = mse;
      for (int32_t i = 0; i < nw; ++i) wfit[i] = rsw.wtry[i];
    }
  }
  for (int32_t i = 0; i < nw; ++i) rsw.wstart[i] = wfit[i];

  if (best < msefloor) {
    RecordWriter::console().writeFree(
        {Item("cannot calculate normal-likelihood "), Item("because variance is less than "), Item(msefloor)});
  }
}

void writeStartingWeights() {
  static const Layout labels("(2X,A15,10A7)");
  static const Layout counts("(17X,10(1X,I6))");
  if (rset.parsw != 1) return;
  parf.write(labels, {Item("Initial Est.:  "), Item("ntobs"), Item("nv"), Item("nq"), Item("nw")});
  parf.write(counts, {Item(ser.ntobs), Item(shape.nv), Item(shape.nq), Item(shape.nw)});
  parf.writeFree(rsw.wstart, shape.nw);
}

}  // namespace tarno
