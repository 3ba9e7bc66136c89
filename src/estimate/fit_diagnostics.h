// Opt-in solver diagnostics: when TARNO_DIAGNOSTICS names a file, one CSV line
// per fitted network says how its fit went; without it nothing is done.
#pragma once

#include <cstdint>

#include "numlib/lm_driver.h"
#include "records/record_writer.h"

namespace tarno {

inline constexpr char diagnosticsVariable[] = "TARNO_DIAGNOSTICS";

// The file's first line: the columns of every following line, one per fitted
// network in the order of the run. seconds is the fit's wall-clock time, the
// only column that differs between two runs of the same control file. After
// it the facts on the fit's quality: the observations, those where every
// derivative of the fitted map is numerically zero (flat_obs), and per
// exponent in printed order the logarithm terms at the floor (floored_terms,
// counts joined by ";"); both NA when the run estimates no exponents.
inline constexpr char diagnosticsHeader[] =
    "h,nw,iterations,residual_evaluations,jacobian_evaluations,stop,scaled_gradient,mse_start,mse_fit,seconds,"
    "ntobs,flat_obs,floored_terms";
// The first line of files written before the quality columns, whose lines end at seconds.
inline constexpr char diagnosticsHeaderSolver[] =
    "h,nw,iterations,residual_evaluations,jacobian_evaluations,stop,scaled_gradient,mse_start,mse_fit,seconds";

// The stop column's word for each way a solve ends, indexed by LmStop.
inline constexpr const char* stopWords[] = {
    "refused", "gradient", "step", "relfunc", "absfunc", "falseconv",
    "maxiter", "maxfcn", "maxjac", "maxsteps", "noprogress",
};
static_assert(sizeof stopWords / sizeof stopWords[0] == static_cast<int>(LmStop::noprogress) + 1);

// The file's name when the variable names one, else nullptr (unset or empty).
const char* diagnosticsName();

// When the variable names a file, creates it new through the file layer (an
// existing file stops the run as for every result file) and writes the header
// line. Called where the result files are created. Without the variable (or
// with it empty) nothing happens, and the two calls below do nothing either.
void openDiagnostics();

// The calling thread's writer of the diagnostics file (for the capture of a
// thread that fits networks while others fit theirs).
RecordWriter& diagnosticsWriter();

// Before the fit of the current network: notes the time and the MSE of the
// kept starting weights in wfit.
void startFitDiagnostics();

// After the fit: notes the solver's outcome, the MSE of the fitted weights in
// wfit and the seconds since startFitDiagnostics.
void endFitDiagnostics();

// After the network's post-fit pass and exponents: writes its line from what
// endFitDiagnostics noted and the facts in fitquality.
void writeFitDiagnostics();

}  // namespace tarno
