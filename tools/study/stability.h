// How a series' verdict stands across seeds: each seed's own SIC choice over
// lag counts and networks, its verdict counted, beside the best-of-seeds verdict.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "seed_summary.h"
#include "study_manifest.h"

namespace tarno::study {

// The verdict classes counted over seeds, in the order of their columns.
enum VerdictClass { classChaos, classUndecided, classNoChaos, classNotTestable, verdictClasses };
// The class of a fit's verdict: not testable for every fit without a test
// (the baseline, no exponents, no usable error, a fit that cannot carry one).
VerdictClass verdictClass(const FitRecord& fit);

// The stability of one series.
struct Stability {
  std::string series;
  int32_t seeds = 0;                     // seeds of which a run of the series is finished
  int32_t counts[verdictClasses] = {};   // verdicts of each seed's own choice, by class
  double lmaxMedian = 0.0;               // median, smallest and largest lambda_max of the seeds'
  double lmaxLow = 0.0;                  // choices that carry a test (the largest of all their
  double lmaxHigh = 0.0;                 // exponents, lmaxAll); NaN when none does
  bool robust = false;                   // the largest count of a class with a test (chaos,
                                         // undecided, no chaos) is at least 3/4 of the seeds
  std::vector<int32_t> seedFits;         // each seed's own choice: its best fit, index into fits, seeds in order
  int32_t agree = 0;                     // seeds whose own choice has the best-of-seeds verdict's class
  bool fragile = false;                  // that count is below 3/4 of the seeds
};

// The median, smallest and largest of values, which are sorted; NaN each
// when there are none.
struct Spread {
  double median, low, high;
};
Spread spreadOf(std::vector<double>& values);

// The stability of each series of choices (the best-of-seeds choices of
// chooseBySic, with their groups), in the same order. Each seed's choice is
// pickSeries over that seed's fits of the series; the best-of-seeds verdict
// is that of the choice, or of its fallback when it has one.
std::vector<Stability> stabilityOf(const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                                   const std::vector<SeedGroup>& groups, const std::vector<SeriesChoice>& choices);

// The best-of-seeds fit of a choice: the best seed of its fallback group when
// it has one, else of its group; -1 when there is none.
int32_t verdictFit(const std::vector<SeedGroup>& groups, const SeriesChoice& c);

}  // namespace tarno::study
