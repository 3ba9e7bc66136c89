// The BDS test of independence of a model's residuals: the correlation
// integrals of embedding dimensions 2 and 3 against those of independence.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tarno::summary {

// The embedding dimensions tested: 2 and 3.
constexpr int32_t bdsSmallest = 2;
constexpr int32_t bdsLargest = 3;

// The test at each embedding dimension m = 2, 3 (index m - 2); NaN values
// when there is no test.
struct BdsTest {
  static constexpr double none = std::numeric_limits<double>::quiet_NaN();
  int32_t n = 0;                 // values tested
  double eps = none;             // the distance: their standard deviation (divisor n - 1)
  double stat[2] = {none, none}; // the BDS statistic, asymptotically standard normal under independence
  double p[2] = {none, none};    // its two-sided normal p-value
};

// The BDS test of e at eps = the standard deviation of e. Every dimension
// is measured on the same N = n - 2 histories, those that start at the first
// N values (the 3-histories use all n values): with I(s, t) = 1 when
// |e[s] - e[t]| < eps, C_m is the share of pairs s < t < N whose m-histories
// e[s..s+m-1] and e[t..t+m-1] are close in every coordinate, C = C_1, and K
// the share of ordered triples of distinct s, t, r < N with I(s, t) I(s, r) = 1;
//   stat_m = sqrt(N) (C_m - C^m) / sigma_m,
//   sigma_m^2 = 4 [K^m + 2 sum_{j=1}^{m-1} K^(m-j) C^(2j) + (m-1)^2 C^(2m) - m^2 K C^(2m-2)].
// Exact: every pair is counted once, along the diagonals of the pair table
// (O(n^2) comparisons, no pair stored). NaN statistics and p-values when
// n < 5, eps is 0 or sigma_m is 0.
BdsTest bdsTest(const std::vector<double>& e);

// Whether the test rejects independence at the 5 % level: p <= 0.05 at either dimension.
bool bdsRejects(const BdsTest& t);

// The CSV columns of the test, bds2, bds2_p, bds3, bds3_p, and their fields
// for t (shortest texts that read back to the values; NA for a value that is
// not a number, and every field NA without a test, t null).
std::vector<std::string> bdsHeader();
std::vector<std::string> bdsFields(const BdsTest* t);

// The test in words, for the line of a model: n, eps, each statistic with
// its p, and what a rejection means: the model leaves dependence in its
// residuals that it does not model (no evidence of chaos by itself).
std::string bdsWords(const BdsTest& t);

}  // namespace tarno::summary
