// Opt-in solver diagnostics: the file named by TARNO_DIAGNOSTICS, created with
// the result files and reopened for one CSV line after every fit.
#include "estimate/fit_diagnostics.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "network/network.h"
#include "numlib/nls_solver.h"
#include "records/layout.h"
#include "records/record_writer.h"
#include "state/run_state.h"

namespace tarno {

namespace {

// The file's name while diagnostics are on, set once where the result files
// are created.
const char* dgname = nullptr;
int32_t dgnamelen = 0;

// The diagnostics' storage, about 58 KB, one for each thread that fits
// (networks fitted at once each have their own writer, whose records the
// main thread writes in order).
struct DiagnosticsWork {
  RecordWriter file;
  std::chrono::steady_clock::time_point fitstart;
  double msestart = 0.0;
  LmResult solve{};            // noted at the end of the fit
  double msefit = 0.0;
  double seconds = 0.0;
  double resid[maxobs];        // residuals of the weights being scored
};
thread_local DiagnosticsWork dgw;

// MSE of the weights in wfit as the post-fit pass forms it: each squared
// residual divided by ntobs, added in observation order.
double wfitMse() {
  const int32_t n = ser.ntobs;
  NLSFCN(n, shape.nw, wfit, dgw.resid);
  double mse = 0.0;
  for (int32_t t = 0; t < n; ++t) mse = mse + (dgw.resid[t] * dgw.resid[t]) / n;
  return mse;
}

// One record of text, as it stands.
void writeLine(const char* text, int32_t len) {
  static const Layout line("(A)");
  dgw.file.write(line, {Item(text, len)});
}

// Appends the shortest text that reads back to x, or NA when x is not finite.
char* putReal(char* p, char* end, double x) {
  if (!std::isfinite(x)) {
    std::memcpy(p, "NA", 2);
    return p + 2;
  }
  return std::to_chars(p, end, x).ptr;
}

}  // namespace

RecordWriter& diagnosticsWriter() { return dgw.file; }

const char* diagnosticsName() {
  const char* name = std::getenv(diagnosticsVariable);
  return name == nullptr || name[0] == '\0' ? nullptr : name;
}

void openDiagnostics() {
  const char* name = diagnosticsName();
  if (name == nullptr) return;
  dgname = name;
  dgnamelen = static_cast<int32_t>(std::strlen(name));
  dgw.file.create(dgname, dgnamelen);
  writeLine(diagnosticsHeader, static_cast<int32_t>(std::strlen(diagnosticsHeader)));
  dgw.file.close();
}

void startFitDiagnostics() {
  if (dgname == nullptr) return;
  dgw.msestart = wfitMse();
  dgw.fitstart = std::chrono::steady_clock::now();
}

void endFitDiagnostics() {
  if (dgname == nullptr) return;
  dgw.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - dgw.fitstart).count();
  dgw.solve = lastSolve();
  dgw.msefit = wfitMse();
}

// h, nw, iterations, residual and Jacobian evaluations, the stop word, the
// scaled gradient, the two MSEs and the seconds, then ntobs, the flat
// observations and the floored terms of each exponent; each line closed on disk.
void writeFitDiagnostics() {
  if (dgname == nullptr) return;
  const LmResult& r = dgw.solve;
  char buf[512];
  char* end = buf + sizeof buf;
  char* p = buf + std::snprintf(buf, sizeof buf, "%d,%d,%d,%d,%d,%s,", shape.nq, shape.nw, r.iter, r.nfev, r.njev,
                                stopWords[static_cast<int>(r.stop)]);
  p = putReal(p, end, r.gnorm);
  *p++ = ',';
  p = putReal(p, end, dgw.msestart);
  *p++ = ',';
  p = putReal(p, end, dgw.msefit);
  p += std::snprintf(p, size_t(end - p), ",%.6f,%d,", dgw.seconds, ser.ntobs);
  if (fitquality.measured) {
    p += std::snprintf(p, size_t(end - p), "%d,", fitquality.flatobs);
    const int32_t nexp = shape.nv - 1;
    for (int32_t i = 0; i < nexp; ++i) p += std::snprintf(p, size_t(end - p), i ? ";%d" : "%d", fitquality.floored[i]);
  } else {
    p += std::snprintf(p, size_t(end - p), "NA,NA");
  }
  dgw.file.append(dgname, dgnamelen);
  writeLine(buf, static_cast<int32_t>(p - buf));
  dgw.file.close();
}

}  // namespace tarno
