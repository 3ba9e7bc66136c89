// The largest exponent a study lets one quote for a series (the median over
// the seeds of each seed's own choice, with their range and sd), and the
// series' verdict, which needs every seed that can carry one to agree on chaos.
#include "quoted_lambda.h"

#include <algorithm>
#include <cmath>

namespace tarno::study {

QuotedLambda quotedLambda(const std::vector<FitRecord>& fits, const Stability& s) {
  QuotedLambda q;
  std::vector<double> lmax;
  for (int32_t f : s.seedFits) {
    const FitRecord& fit = fits[size_t(f)];
    if (!hasTest(fit)) continue;
    ++q.testable;
    if (verdictClass(fit) == classChaos) ++q.chaos;
    if (!std::isnan(fit.test.lmax)) lmax.push_back(fit.test.lmax);
  }
  const Spread spread = spreadOf(lmax);
  q.median = spread.median;
  q.low = spread.low;
  q.high = spread.high;
  q.sd = std::nan("");
  const size_t n = lmax.size();
  if (n > 1) {
    double mean = 0.0, squares = 0.0;
    for (double x : lmax) mean += x / double(n);
    for (double x : lmax) squares += (x - mean) * (x - mean);
    q.sd = std::sqrt(squares / double(n - 1));
  }
  return q;
}

bool seedsDisagree(const QuotedLambda& q, double se) { return q.high - q.low > disagreeErrors * se; }

double baselineSic(const std::vector<FitRecord>& fits, const std::vector<SeedGroup>& groups,
                   const std::string& series) {
  double sic = std::nan("");
  for (const SeedGroup& g : groups) {
    if (g.series != series || g.h != 0 || g.best < 0) continue;
    const double x = fits[size_t(g.best)].sic;
    if (std::isnan(sic) || x < sic) sic = x;
  }
  return sic;
}

SeriesVerdict seriesVerdict(const std::vector<FitRecord>& fits, const std::vector<SeedGroup>& groups,
                            const SeriesChoice& c, const Stability& s, double baseline) {
  SeriesVerdict v;
  const int32_t f = verdictFit(groups, c);
  if (f < 0) return {"NA", ""};
  const FitRecord& fit = fits[size_t(f)];
  v.word = verdictWord(fit);
  v.fragile = s.fragile && hasTest(fit);
  if (fit.h == 0) return v;
  char buf[320];
  if (c.fallback >= 0 && !(fit.sic < baseline)) {
    std::snprintf(buf, sizeof buf,
                  "no testable network beats the mean: the smallest SIC with a test, %.5f, is not below the "
                  "baseline's %.5f",
                  fit.sic, baseline);
    return {"no verdict", buf};
  }
  const QuotedLambda q = quotedLambda(fits, s);
  if (q.testable == 0 && s.seeds > 0) {
    std::snprintf(buf, sizeof buf, "inconclusive: none of the %d seeds' own choices carries a test", s.seeds);
    return {"inconclusive", buf};
  }
  if (v.word == "chaos" && q.chaos < q.testable) {
    std::snprintf(buf, sizeof buf,
                  "undecided: this fit says chaos, but only %d of the %d seeds' own choices that carry a test have "
                  "a significantly positive lambda_max",
                  q.chaos, q.testable);
    return {"undecided", buf};
  }
  return v;
}

std::vector<std::string> quotedHeader() { return {"quoted_lambda_max", "quoted_low", "quoted_high", "quoted_sd"}; }

std::vector<double> quotedValues(const QuotedLambda& q) { return {q.median, q.low, q.high, q.sd}; }

}  // namespace tarno::study
