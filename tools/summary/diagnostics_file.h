// The solver diagnostics file that tarno writes on request (TARNO_DIAGNOSTICS):
// its columns, and reading it back, one record per fitted network.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "estimate/fit_diagnostics.h"

namespace tarno::summary {

// The file's header line and stop words are tarno's own: diagnosticsHeader
// and stopWords of estimate/fit_diagnostics.h.

// One line of the file: how the fit of one network ended.
struct FitDiagnostics {
  int32_t h = 0;
  int32_t nw = 0;
  int32_t iterations = 0;
  int32_t nfev = 0;          // residual evaluations, the start's included
  int32_t njev = 0;          // Jacobian evaluations
  std::string stop;          // the stopping test, one of stopWords
  double gradient = 0.0;     // final scaled gradient; NaN (NA) when no Jacobian was evaluated
  double mseStart = 0.0;     // MSE of the kept random start
  double mseFit = 0.0;       // MSE of the fit
  double seconds = 0.0;      // wall-clock seconds of the fit (the only column that differs between runs)
  bool quality = false;      // the line holds the fit-quality facts below (files of older runs do not)
  int32_t ntobs = 0;
  bool measured = false;     // flatObs and floored are known (the run estimated exponents)
  int32_t flatObs = 0;       // observations where every derivative is numerically zero
  std::vector<int32_t> floored;  // per exponent in printed order, its logarithm terms at the floor
  long line = 0;             // line of the file (1-based)
};

// Whether a stop word says that the solver ran out of iterations or evaluations.
bool stoppedAtLimit(const std::string& stop);

// Reads the diagnostics file at path: tarno's header with the quality columns,
// or that of older files without them. Returns false with why (naming the file
// and the line) when it cannot be read, its first line is neither header, or a
// line does not hold the header's values of the right kinds (NA only for the
// gradient, the two MSEs and the two counts of the exponent step; one count of
// floored terms per exponent); rows then holds the lines read before the fault.
bool readDiagnostics(const std::string& path, std::vector<FitDiagnostics>& rows, std::string& why);

}  // namespace tarno::summary
