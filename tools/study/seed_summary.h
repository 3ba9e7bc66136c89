// The fits of a study summarised over its seeds: per series, lag count and
// network the best fit (smallest MSE) and how many seeds come near it, and
// per series the network and lag count of smallest SIC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "study_manifest.h"
#include "verdict.h"

namespace tarno::study {

// One model of one finished run: the baseline (h = 0) or a fitted network.
struct FitRecord {
  int32_t run = 0;        // index of the run in the manifest's list
  int32_t h = 0;
  double mse = 0.0;       // as the report prints them; NaN when not a number
  double sic = 0.0;
  int32_t nexp = 0;       // exponents of its block (0: none)
  std::vector<summary::Exponent> exps;  // those exponents with their errors, in printed order
  summary::RowTest test;  // the test of its largest exponent
  double seNW = 0.0;      // the Newey/West error of the largest exponent; NaN when none
  double lmaxAll = 0.0;   // the largest of all its exponents: test.lmax, unless the time-reversal
                          // check made test that of the largest confirmed one (reversal_check.h)
  std::vector<std::string> warnings;  // what tarno-summary warns about this model
  std::string untestable;  // why its exponents cannot carry a test (fit quality); empty when they can
  std::string codes;       // the codes of its warnings joined by ";"; empty when none
};

// The seeds of one series, lag count and network.
struct SeedGroup {
  std::string series;
  int32_t lags = 0;
  int32_t h = 0;
  int32_t seeds = 0;    // finished runs that hold this network
  int32_t best = -1;    // index into the fits of the smallest MSE (the first seed of equal ones); -1: no MSE is a number
  int32_t near = 0;     // seeds whose MSE is at most 1 % above the best one's, the best included
  double lmaxLow = 0.0;   // smallest and largest lambda_max over those seeds; NaN when none has one
  double lmaxHigh = 0.0;
};

// How far above the best MSE a seed still counts as reaching it: 1 %.
constexpr double nearMse = 0.01;

// The groups of the fits, ordered by the series' first line in the manifest,
// then by lag count and hidden units.
std::vector<SeedGroup> groupSeeds(const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits);
// The same of the fits listed in members (indices into fits) only.
std::vector<SeedGroup> groupSeeds(const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                                  const std::vector<int32_t>& members);

// The choice of one series among some of its fits (every seed's, one seed's,
// or those of a surrogate of it): the best seed of every lag count and network
// (groupSeeds), then the group of smallest SIC among them, the baseline
// included; of equal SIC values the first in group order (fewer lags, fewer
// hidden units). When that group's best fit carries no test (testable), the
// fallback is the group of smallest SIC whose best fit does.
struct SeriesPick {
  std::vector<SeedGroup> groups;  // of the members, in group order
  int32_t group = -1;             // index into groups of the choice; -1 when no SIC is a number
  int32_t fallback = -1;          // index into groups of the smallest SIC with a test, when group has none; else -1
};
SeriesPick pickSeries(const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                      const std::vector<int32_t>& members);

// The choice of one series (pickSeries over all its fits), as indices into the
// groups of the whole study.
struct SeriesChoice {
  std::string series;
  int32_t group = -1;        // index into the groups; -1 when no SIC is a number
  int32_t fallback = -1;     // the smallest SIC with a test when group's best fit has none; else -1
  bool commonSample = true;  // every run of the series has the same first target and observation count
  int32_t runs = 0;          // runs of the series in the manifest
  int32_t finished = 0;      // of them finished and read
};

// Per series (in the order of the manifest) its pickSeries over all its fits.
// finished[i] says whether runs[i] was finished and read.
std::vector<SeriesChoice> chooseBySic(const std::vector<ManifestRun>& runs, const std::vector<bool>& finished,
                                      const std::vector<FitRecord>& fits, const std::vector<SeedGroup>& groups);

// The verdict on one fit from the Newey/West test of its largest exponent at
// the 5 % level: "chaos" (lambda_max > 0), "no chaos" (lambda_max < 0),
// "undecided", "not testable" (fit.untestable says why), "no test" (no usable
// error), "no exponents", or "baseline".
const char* verdictWord(const FitRecord& fit);

// Whether the verdict on fit is one of chaos, no chaos and undecided.
bool hasTest(const FitRecord& fit);

}  // namespace tarno::study
