// The largest exponent a study lets one quote for a series (the median over
// the seeds of each seed's own choice, with their range and sd), and the
// series' verdict, which needs every seed that can carry one to agree on chaos.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "seed_summary.h"
#include "stability.h"

namespace tarno::study {

// The seeds' own choices of one series that carry a test (Stability::seedFits
// with hasTest), and their largest exponents (test.lmax: after the
// time-reversal check, the largest confirmed one).
struct QuotedLambda {
  int32_t testable = 0;  // seeds whose own choice carries a test
  int32_t chaos = 0;     // of them, the choices whose lambda_max is significantly positive
  double median = 0.0;   // median, smallest, largest and sd (divisor n - 1) of their
  double low = 0.0;      // lambda_max; NaN when no seed has one (sd: fewer than two)
  double high = 0.0;
  double sd = 0.0;
};
QuotedLambda quotedLambda(const std::vector<FitRecord>& fits, const Stability& s);

// How many HAC errors of the verdict's fit the seeds' range may span before
// the text says that fits of equal quality disagree.
inline constexpr double disagreeErrors = 4.0;

// Whether the seeds' range exceeds disagreeErrors Newey/West errors se of the
// verdict's fit (false when any of them is not a number).
bool seedsDisagree(const QuotedLambda& q, double se);

// The verdict on a series: word, as the verdict and stability tables and the
// stability CSV give it, and why, a sentence when word is not the verdict of
// the fit it comes from (empty otherwise).
//   - "inconclusive": a network is chosen, but no seed's own choice carries a test;
//   - "no verdict": the fallback, the smallest SIC with a test, has an SIC at or
//     above the baseline's (no testable network beats the mean);
//   - "undecided": the fit says chaos, but not every testable seed's own choice does;
//   - else verdictWord of the verdict's fit (verdictFit).
// baselineSic is the series' baseline SIC (NaN when unknown). fragile: the
// word is the fit's own verdict, with a test, and the stability calls it
// fragile (a verdict the seeds have replaced is never fragile).
struct SeriesVerdict {
  std::string word;
  std::string why;
  bool fragile = false;
};
SeriesVerdict seriesVerdict(const std::vector<FitRecord>& fits, const std::vector<SeedGroup>& groups,
                            const SeriesChoice& c, const Stability& s, double baselineSic);

// The smallest baseline SIC among the groups of series (the baseline is the
// same on the common sample of every lag count); NaN when there is none.
double baselineSic(const std::vector<FitRecord>& fits, const std::vector<SeedGroup>& groups,
                   const std::string& series);

// The stability CSV's columns of the quoted value: quoted_lambda_max,
// quoted_low, quoted_high, quoted_sd; and their values in that order.
std::vector<std::string> quotedHeader();
std::vector<double> quotedValues(const QuotedLambda& q);

}  // namespace tarno::study
