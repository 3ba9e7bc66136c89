// How a series' verdict stands across seeds: each seed's own SIC choice over
// lag counts and networks, its verdict counted, beside the best-of-seeds verdict.
#include "stability.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tarno::study {

VerdictClass verdictClass(const FitRecord& fit) {
  const std::string v = verdictWord(fit);
  if (v == "chaos") return classChaos;
  if (v == "undecided") return classUndecided;
  if (v == "no chaos") return classNoChaos;
  return classNotTestable;
}

int32_t verdictFit(const std::vector<SeedGroup>& groups, const SeriesChoice& c) {
  const int32_t g = c.fallback >= 0 ? c.fallback : c.group;
  return g < 0 ? -1 : groups[size_t(g)].best;
}

Spread spreadOf(std::vector<double>& values) {
  const double nan = std::nan("");
  if (values.empty()) return {nan, nan, nan};
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return {n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0, values.front(), values.back()};
}

std::vector<Stability> stabilityOf(const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                                   const std::vector<SeedGroup>& groups, const std::vector<SeriesChoice>& choices) {
  std::vector<Stability> out;
  for (const SeriesChoice& c : choices) {
    Stability s;
    s.series = c.series;
    // The series' fits by seed, seeds in increasing order.
    std::map<int32_t, std::vector<int32_t>> bySeed;
    for (size_t f = 0; f < fits.size(); ++f) {
      const ManifestRun& r = runs[size_t(fits[f].run)];
      if (r.series == c.series) bySeed[r.seed].push_back(int32_t(f));
    }
    std::vector<double> lmax;
    for (const auto& [seed, members] : bySeed) {
      const SeriesPick p = pickSeries(runs, fits, members);
      if (p.group < 0) continue;
      ++s.seeds;
      const FitRecord& fit = fits[size_t(p.groups[size_t(p.group)].best)];
      ++s.counts[verdictClass(fit)];
      s.seedFits.push_back(p.groups[size_t(p.group)].best);
      if (hasTest(fit) && !std::isnan(fit.lmaxAll)) lmax.push_back(fit.lmaxAll);
    }
    const Spread spread = spreadOf(lmax);
    s.lmaxMedian = spread.median;
    s.lmaxLow = spread.low;
    s.lmaxHigh = spread.high;
    // Seeds that cannot carry a verdict agree on none: only the classes with a test count.
    const int32_t largest = *std::max_element(s.counts, s.counts + classNotTestable);
    s.robust = largest > 0 && 4 * largest >= 3 * s.seeds;
    const int32_t best = verdictFit(groups, c);
    if (best >= 0) s.agree = s.counts[verdictClass(fits[size_t(best)])];
    s.fragile = best >= 0 && 4 * s.agree < 3 * s.seeds;
    out.push_back(s);
  }
  return out;
}

}  // namespace tarno::study
