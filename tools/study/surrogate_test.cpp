// The surrogate-data test of a study: per series, the largest exponent of its
// choice ranked among those of its surrogates, each chosen by the same rule.
#include "surrogate_test.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace tarno::study {

double rankedLambda(const FitRecord& fit) {
  return hasTest(fit) ? fit.test.lmax : -std::numeric_limits<double>::infinity();
}

bool twoSided(const SurrogateTest& t) { return t.compared >= surrogatesForTwoSided5; }

double testP(const SurrogateTest& t) {
  if (std::isnan(t.p)) return t.p;
  return twoSided(t) ? std::min(1.0, 2.0 * std::min(t.p, t.pBelow)) : t.p;
}

bool rejectsAt5(const SurrogateTest& t) { return t.compared >= surrogatesFor5 && testP(t) <= 0.05; }

bool belowEvery(const SurrogateTest& t) { return t.compared > 0 && !std::isnan(t.p) && t.rankBelow == 1; }

bool isSurrogate(const std::vector<ManifestRun>& runs, const std::string& series) {
  for (const ManifestRun& r : runs) {
    if (r.series == series) return !r.original.empty();
  }
  return false;
}

std::vector<SurrogateTest> surrogateTests(const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                                          const std::vector<SeedGroup>& groups,
                                          const std::vector<SeriesChoice>& choices) {
  const double nan = std::nan("");
  // The original of every surrogate series.
  std::map<std::string, std::string> originalOf;
  for (const ManifestRun& r : runs) {
    if (!r.original.empty()) originalOf[r.series] = r.original;
  }
  const auto value = [&](const SeriesChoice& c) {
    return c.group < 0 ? nan : rankedLambda(fits[size_t(groups[size_t(c.group)].best)]);
  };
  std::vector<SurrogateTest> tests;
  for (size_t i = 0; i < choices.size(); ++i) {
    if (originalOf.count(choices[i].series) != 0) continue;
    SurrogateTest t;
    t.series = choices[i].series;
    t.choice = int32_t(i);
    t.lmax = value(choices[i]);
    t.low = t.high = nan;
    for (size_t j = 0; j < choices.size(); ++j) {
      const auto o = originalOf.find(choices[j].series);
      if (o == originalOf.end() || o->second != t.series) continue;
      const double v = value(choices[j]);
      ++t.surrogates;
      t.members.push_back(int32_t(j));
      t.values.push_back(v);
      if (std::isnan(v)) continue;
      ++t.compared;
      if (t.compared == 1 || v < t.low) t.low = v;
      if (t.compared == 1 || v > t.high) t.high = v;
      if (!std::isnan(t.lmax) && v >= t.lmax) ++t.rank;
      if (!std::isnan(t.lmax) && v <= t.lmax) ++t.rankBelow;
    }
    if (t.surrogates == 0) continue;
    t.rank += 1;
    t.rankBelow += 1;
    t.p = std::isnan(t.lmax) ? nan : double(t.rank) / double(t.compared + 1);
    t.pBelow = std::isnan(t.lmax) ? nan : double(t.rankBelow) / double(t.compared + 1);
    if (std::isnan(t.lmax)) t.rank = t.rankBelow = 0;
    tests.push_back(t);
  }
  return tests;
}

}  // namespace tarno::study
