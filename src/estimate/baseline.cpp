// The mean-only baseline model, and the Schwarz criterion shared by every model.
// MSE divides by the number of observations whatever the number of parameters.
#include "estimate/baseline.h"
#include "estimate/sicval.h"

#include <cmath>

#include "records/layout.h"
#include "records/record_writer.h"
#include "state/run_state.h"

namespace tarno {

// The three baseline records on one destination: an empty line, the
// hidden-unit count 0, and the mean (shown from its 4-byte copy), MSE and SIC.
static void writeBaseline(RecordWriter& out, float mean, double mse0, double sic0) {
  static const Layout count(baselineCountLayout);
  static const Layout values(baselineValuesLayout);
  out.writeFree();
  out.write(count, {baselineCountText});
  out.write(values, {baselineValuesText, double(mean), mse0, sic0});
}

// Mean by the running update m <- ((j - 1) m + y_j) / j, j = 2..n; then, in
// a second pass, mse0 = (1/n) sum (y_t - m)^2, which cannot cancel as the
// mean of the squares minus the square of the mean does for a series far from
// zero; and its SIC with one parameter. With one observation or a constant
// series mse0 is zero or a tiny positive residue; the logarithm of zero is
// -Inf, and the record shows that text in the SIC field.
void BASMOD() {
  const int32_t n = ser.ntobs;
  const double* y = ser.y;
  double m = y[0];
  for (int32_t t = 1; t < n; ++t) {
    const double j = t + 1;  // 1-based count of observation t
    m = ((j - 1) * m + y[t]) / j;
  }
  double s = 0.0;
  for (int32_t t = 0; t < n; ++t) s = s + (y[t] - m) * (y[t] - m);
  const double mse0 = s / n;
  const double sic0 = SICVAL(mse0, 1, n);
  writeBaseline(report, float(m), mse0, sic0);
  writeBaseline(RecordWriter::console(), float(m), mse0, sic0);
}

}  // namespace tarno
