// What a report's table says: the largest exponent of every network with its
// test statistics, the network of smallest SIC, and the warnings about fits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics_file.h"
#include "report_table.h"

namespace tarno::summary {

// The standard normal distribution function, accurate in both tails.
double normalCdf(double x);

// The test for chaos of one row, from its largest exponent. t[k] = lambda_max
// / SE_k for kernel k; pNeg[k] = P(Z <= t[k]), the one-sided p-value of
// H0 lambda_max >= 0 against lambda_max < 0 (small: no chaos); pPos[k] =
// P(Z >= t[k]), that of H0 lambda_max <= 0 against lambda_max > 0 (small:
// evidence of chaos). NaN wherever the row has no exponents, the largest is
// not a number, or its error is NA.
struct RowTest {
  int32_t imax = 0;      // 1-based index of the largest exponent in printed order; 0 when none
  double lmax = 0.0;     // the largest exponent (NaN when none, or when an exponent is not a number)
  double t[3] = {};
  double pNeg[3] = {};
  double pPos[3] = {};
};
RowTest testRow(const ModelRow& row);

// The test of no exponent: imax 0 and NaN everywhere.
RowTest noTest();

// The test of exponent e as the one tested, number imax (1-based) in printed order.
RowTest exponentTest(const Exponent& e, int32_t imax);

// Index into table.rows of the row with the smallest SIC (the first of
// equal ones, the baseline included), or -1 when no SIC is a number.
int32_t sicChoice(const ReportTable& table);

// dSIC of every row: its SIC minus the smallest (NaN when not a number).
double sicDistance(const ReportTable& table, int32_t row);

// One warning about a network, with what to try.
enum class WarningKind {
  LocalMinimum,  // MSE above that of a smaller network of the run
  NoBetter,      // MSE at or above the baseline's (within the printed digits)
  Degenerate,    // an exponent whose errors are all NA, or a largest exponent with a near-zero error
  NotFitted,     // more weights than observations: the solver refused, the starting weights stand
  AtLimit,       // stopped at an iteration or evaluation limit, not stationary (notStationary)
  Mismatch,      // a diagnostics line whose weight count differs from the report's network
  Cut,           // the report ends inside the network's part
  Floored,       // more than flooredShare of lambda_max's logarithm terms at the floor: not testable
  Flat,          // more than flatShare of the observations with every derivative numerically zero: not testable
  FewObservations,  // fewer than fewPerWeight observations per weight
  Interpolating,    // fewer than interpolatingPerWeight observations per weight: not testable
  Unscaled,         // the baseline's MSE (the target's variance) outside unitScaleLow..unitScaleHigh (h = 0)
};
struct Warning {
  WarningKind kind;
  int32_t h;
  std::string text;  // one sentence naming the network, the fault and what to try
};

// The machine-readable code of a warning, as the CSV files give it:
// local_minimum, no_better, degenerate, not_fitted, at_limit, mismatch, cut,
// floored, flat, few_observations, interpolating, unscaled.
const char* warningCode(WarningKind kind);

// The fits assume inputs near unit scale: a baseline MSE, the variance of the
// target, outside these bounds (an sd outside about 0.3..3) is warned about
// (on the baseline, h = 0). The unscaled Lorenz x, of variance 63, is outside.
inline constexpr double unitScaleLow = 0.1;
inline constexpr double unitScaleHigh = 10.0;

// The fit-quality rules. A network is not testable (its exponents mean
// nothing, whatever their t) when more than flooredShare of the terms of its
// largest exponent stand at the floor of the logarithm, when more than
// flatShare of the observations are flat (every derivative at or below 1e-10:
// with one lag each such term is below the floor, ln 1e-10 = -23), or when it
// has fewer than interpolatingPerWeight observations per weight (ntobs / nw);
// fewer than fewPerWeight per weight is warned about.
inline constexpr double flooredShare = 0.01;
inline constexpr double flatShare = 0.01;
inline constexpr double fewPerWeight = 10.0;
inline constexpr double interpolatingPerWeight = 3.0;

// A fit stopped at its iteration or evaluation limit is taken as not
// stationary, and warned about, when its final scaled gradient is above
// atLimitGradient or unknown: a fit below it has stopped moving as far as its
// exponents go (measured by refitting at 10 and 100 times the limit).
inline constexpr double atLimitGradient = 1e-4;
bool notStationary(const FitDiagnostics& d);

// Whether a warning of this kind makes its network not testable.
bool makesUntestable(WarningKind kind);

// The warnings of the table: the baseline's first, then network by network in report order. diag may be
// empty (no diagnostics file); its lines are matched to rows by h. The rules
// on floored terms and flat observations need the facts of a diagnostics file
// that holds them; the rest need the report only.
std::vector<Warning> findWarnings(const ReportTable& table, const std::vector<FitDiagnostics>& diag);

// Why the network of h cannot carry a test, from its warnings: the texts of
// those that make it not testable, joined; empty when none does.
std::string untestableReason(const std::vector<Warning>& warnings, int32_t h);

}  // namespace tarno::summary
