// Rescaling of the lagged-input columns in place, once per run, by the method
// iscale; the constant column and the targets are never touched.
#include "estimate/scaling.h"

#include <cmath>
#include <cstdio>

#include "records/record_writer.h"
#include "state/run_state.h"

namespace tarno {

// Each lagged-input column i = 1..nlag of z, in increasing i: its mean and its
// standard deviation (divisor n, mean of squares minus square of the mean)
// from one pass over the values as read, then every value rewritten from
// s = (z - mean) / sd as s (iscale 1), 1 / (1 + exp(-s)) (iscale 2) or
// 2 s - 1 (iscale 3). Other methods leave z as read. A column whose values
// are all equal, or whose computed variance is not positive, has no usable
// standard deviation: it is left as read, and one console record says so.
void SCALEX() {
  const int32_t method = rset.iscale;
  if (method < 1 || method > 3) return;
  const int32_t n = ser.ntobs;

  for (int32_t i = 1; i <= rset.nlag; ++i) {
    double* col = ser.z + zpos(0, i + 1);
    double a = 0.0;
    double b = 0.0;
    bool varies = false;
    for (int32_t t = 0; t < n; ++t) {
      a = a + col[t];
      b = b + col[t] * col[t];
      varies = varies || col[t] != col[0];
    }
    const double mean = a / n;
    const double sd = std::sqrt(b / n - mean * mean);
    if (!varies || !(sd > 0.0)) {
      char text[64];
      std::snprintf(text, sizeof text, " Lagged input %d has no variance: left unscaled.", int(i));
      RecordWriter::console().writeFree({text});
      continue;
    }
    for (int32_t t = 0; t < n; ++t) {
      const double s = (col[t] - mean) / sd;
      if (method == 1) {
        col[t] = s;
      } else if (method == 2) {
        col[t] = 1.0 / (1.0 + std::exp(-s));
      } else {
        col[t] = 2.0 * s - 1.0;
      }
    }
  }
}

}  // namespace tarno
