// What tarno-study collect prints: the seeds of every series, lag count and
// network, the verdict per series, the block exponents, the runs not finished.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "seed_summary.h"
#include "stability.h"
#include "study_manifest.h"
#include "study_runs.h"
#include "surrogate_test.h"

namespace tarno::study {

// Per series a table: one line per lag count and network with its best seed,
// that fit's MSE, SIC, largest exponent, Newey/West error, t and verdict, and
// how many seeds come within 1 % of its MSE with the range of their largest
// exponents; the series' SIC choice marked "*".
void printSeedTables(FILE* out, const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                     const std::vector<SeedGroup>& groups, const std::vector<SeriesChoice>& choices);

// One line per series: the lag count and network of smallest SIC, its best
// seed, the test of its largest exponent and the verdict, how many of the
// series' runs were read; under it why the choice carries no test and the
// network that does in its place, a fragile verdict with the fits it rests on,
// the warnings about that fit, and whether its surrogates (tests, empty in a
// study without them) reject the linear null.
void printVerdicts(FILE* out, const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                   const std::vector<SeedGroup>& groups, const std::vector<SeriesChoice>& choices,
                   const std::vector<Stability>& stability, const std::vector<SurrogateTest>& tests);

// What the surrogates say of a series, in words: the p of the test made and
// which test it is (one-sided, the upper tail, below 39 surrogates compared;
// two-sided from 39 on), whether it rejects the linear null at 5 %, and
// "lambda_max below every surrogate's" when it is.
std::string surrogateConclusion(const SurrogateTest& t);

// One line per series with surrogates: its largest exponent at its choice,
// the range of its surrogates', its rank, the p-value and the conclusion.
void printSurrogateTests(FILE* out, const std::vector<SurrogateTest>& tests);

// One line per series: the verdicts of each seed's own choice counted, the
// median and range of their largest exponents, the best-of-seeds verdict and
// whether the largest count holds 3/4 of the seeds.
void printStability(FILE* out, const std::vector<FitRecord>& fits, const std::vector<SeedGroup>& groups,
                    const std::vector<SeriesChoice>& choices, const std::vector<Stability>& stability);

// The block exponents of one series' chosen network.
struct BlockRow {
  std::string series;
  std::string run;             // the run of its best seed; empty when none was chosen
  int32_t h = 0;
  double report = 0.0;         // lambda_max as the report prints it
  double file = 0.0;           // lambda_max from the derivatives file over the whole sample
  std::vector<double> blocks;  // lambda_max of each block; empty when why says why not
  std::vector<double> floored; // of each block, the share of its lambda_max's terms at the floor
  std::string why;
};
void printBlocks(FILE* out, int32_t k, const std::vector<BlockRow>& rows);

// A run without results to read: not finished, failed, or unreadable (then
// place.state is Finished and place.status says why).
struct Unfinished {
  std::string run;
  RunPlace place;
};
// The runs not finished, or a line saying that all total runs are.
void printUnfinished(FILE* out, size_t total, const std::vector<Unfinished>& list);

}  // namespace tarno::study
