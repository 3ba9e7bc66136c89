// The post-fit pass over the observations for one fitted network: result-file
// records, MSE and SIC, the summary line and the hand-over to the exponents.
#include "network/net_report.h"

#include <cmath>

#include "estimate/sicval.h"
#include "lyapunov/exponent_estimate.h"
#include "lyapunov/lyapex.h"
#include "network/input_derivs.h"
#include "network/network.h"
#include "records/record_writer.h"
#include "state/run_state.h"

namespace tarno {

namespace {

// The post-fit pass's storage, 2 KB.
struct ReportWork {
  double act[maxhid];         // activations of the observation being written
  double lambda[maxlag];      // the exponents (filled by LYAPEX, not read here)
  Item deritems[1 + maxlag];  // the items of one derivatives record
};
thread_local ReportWork nrw;  // one for each thread that fits

// One derivatives record: the observation number and the nlag derivatives of row t.
void derRecord(const Layout& layout, int32_t t, int32_t nlag) {
  nrw.deritems[0] = Item(t + 1);
  for (int32_t m = 1; m <= nlag; ++m) nrw.deritems[m] = Item(deriv[dpos(t, m)]);
  derf.write(layout, nrw.deritems, 1 + nlag);
}

// Whether every derivative of row t is numerically zero (|d| at or below the
// exponent step's tolerance on |R(i, i)|): the fitted map is flat there, every
// hidden unit saturated.
bool flatAt(int32_t t, int32_t nlag) {
  for (int32_t m = 1; m <= nlag; ++m) {
    if (std::fabs(deriv[dpos(t, m)]) > lyatolr) return false;
  }
  return true;
}

}  // namespace

// Reads wfit, the shape, the series and the switches of RunSettings.
void netReport() {
  static const Layout fithead(fittedHeadLayout);
  static const Layout fitcols(fittedColumnsLayout);
  static const Layout fitrec(fittedRecordLayout);
  static const Layout derhead(derivativesHeadLayout);
  static const Layout derrec("(1X,I6,5(1X,G13.5),300(/,7X,5(1X,G13.5)))");
  static const Layout parlabels("(2X,A15,10A7)");
  static const Layout parcounts("(17X,10(1X,I6))");
  static const Layout summary(summaryLayout);

  const int32_t ntobs = ser.ntobs;
  const int32_t nv = shape.nv;
  const int32_t nq = shape.nq;
  const int32_t nw = shape.nw;
  const int32_t nlag = nv - 1;
  const bool fitsw = rset.fitsw == 1;
  const bool dersw = rset.dersw == 1;
  const bool lesw = rset.lesw == 1;

  if (fitsw) {
    fitf.writeFree();
    fitf.write(fithead, {Item(fittedHeadText), Item(nv), Item(", Hiddens ="), Item(nq), Item(")")});
    fitf.write(fitcols, {Item(fittedColumnsText)});
  }
  if (dersw) {
    derf.writeFree();
    derf.write(derhead, {Item(derivativesHeadText), Item(nv), Item(", Hiddens ="), Item(nq), Item(")")});
  }
  if (rset.parsw == 1) {
    parf.write(parlabels, {Item("NLS Est.:      "), Item("ntobs"), Item("nv"), Item("nq"), Item("nw")});
    parf.write(parcounts, {Item(ntobs), Item(nv), Item(nq), Item(nw)});
    parf.writeFree(wfit, nw);
  }

  // MSE receives each term divided by ntobs, in observation order.
  double mse = 0.0;
  fitquality.measured = false;
  fitquality.flatobs = 0;
  for (int32_t t = 0; t < ntobs; ++t) {
    const double yhat = NETOUT(t, wfit, nrw.act);
    const double e = ser.y[t] - yhat;
    mse = mse + (e * e) / ntobs;
    if (fitsw) fitf.write(fitrec, {Item(t + 1), Item(ser.y[t]), Item(yhat), Item(e)});
    if (lesw) {
      inputDerivs(t, wfit, nrw.act);
      if (dersw) derRecord(derrec, t, nlag);
      if (flatAt(t, nlag)) ++fitquality.flatobs;
    }
  }
  const double sic = SICVAL(mse, nw, ntobs);
  // The optional files hold the network's records whole before its summary
  // line appears anywhere.
  parf.flush();
  fitf.flush();
  derf.flush();

  // Printed values are the 4-byte roundings of MSE and SIC.
  const double mse4 = static_cast<float>(mse);
  const double sic4 = static_cast<float>(sic);
  report.append(rset.outfile, namelen);
  report.writeFree();
  report.write(summary, {Item(nq), Item(mse4), Item(sic4)});
  RecordWriter::console().write(summary, {Item(nq), Item(mse4), Item(sic4)});
  if (lesw) LYAPEX(nlag, ntobs, deriv, maxobs, nrw.lambda);
  report.writeFree();
  report.close();
}

}  // namespace tarno
