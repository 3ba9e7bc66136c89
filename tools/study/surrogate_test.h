// The surrogate-data test of a study: per series, the largest exponent of its
// choice ranked among those of its surrogates, each chosen by the same rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "seed_summary.h"
#include "study_manifest.h"

namespace tarno::study {

// The surrogates needed for a test at the 5 % level: the smallest p of K
// surrogates is 1 / (K + 1).
constexpr int32_t surrogatesFor5 = 19;
// The surrogates from which the test is two-sided: the smallest two-sided p
// of K surrogates, 2 / (K + 1), is at most 5 % from K = 39 on.
constexpr int32_t surrogatesForTwoSided5 = 39;

// The value a choice is ranked by: the largest exponent of its best fit, or
// -infinity when that fit carries no test (the baseline, a network that is
// not testable, no exponents, no usable error), which ranks lowest.
double rankedLambda(const FitRecord& fit);

// The test of one series against its surrogates.
struct SurrogateTest {
  std::string series;
  int32_t choice = -1;         // index into the choices of the series itself
  int32_t surrogates = 0;      // K: the series' surrogates in the manifest
  int32_t compared = 0;        // of them with a choice (a finished run whose SIC is a number)
  double lmax = 0.0;           // rankedLambda of the series' choice; NaN when it has none
  double low = 0.0, high = 0.0;  // the smallest and largest of the surrogates'; NaN when none is compared
  int32_t rank = 0;            // 1 + the surrogates whose value is at least lmax (ties count against it)
  double p = 0.0;              // rank / (compared + 1); NaN when the series has no choice
  int32_t rankBelow = 0;       // the rank from below: 1 + the surrogates whose value is at most lmax
  double pBelow = 0.0;         // rankBelow / (compared + 1); NaN when the series has no choice
  std::vector<int32_t> members;  // the surrogates' choices (indices into the choices), in manifest order
  std::vector<double> values;  // their rankedLambda, NaN for a surrogate without a choice
};

// Whether the test made is two-sided: with at least 39 surrogates compared.
bool twoSided(const SurrogateTest& t);

// The p-value of the test made: two-sided, min(1, 2 min(p, pBelow)), with at
// least 39 surrogates compared; else p, the upper tail alone.
double testP(const SurrogateTest& t);

// Whether the test rejects the linear null at the 5 % level: testP <= 0.05,
// which needs at least 19 surrogates compared (39 for the lower tail).
bool rejectsAt5(const SurrogateTest& t);

// Whether the series' value lies below every compared surrogate's.
bool belowEvery(const SurrogateTest& t);

// One test per series that has surrogates (in the order of choices, which
// holds the series and their surrogates alike, as chooseBySic gives them).
std::vector<SurrogateTest> surrogateTests(const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                                          const std::vector<SeedGroup>& groups,
                                          const std::vector<SeriesChoice>& choices);

// Whether the series name of a manifest is that of a surrogate.
bool isSurrogate(const std::vector<ManifestRun>& runs, const std::string& series);

}  // namespace tarno::study
