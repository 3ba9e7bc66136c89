// The fits of a study summarised over its seeds: per series, lag count and
// network the best fit (smallest MSE) and how many seeds come near it, and
// per series the network and lag count of smallest SIC.
#include "seed_summary.h"

#include <cmath>
#include <map>
#include <tuple>

namespace tarno::study {

namespace {

constexpr double level = 0.05;  // the level of the one-sided tests of the verdict

// The order of the series: their first line in the manifest.
std::map<std::string, size_t> seriesOrder(const std::vector<ManifestRun>& runs) {
  std::map<std::string, size_t> order;
  for (size_t i = 0; i < runs.size(); ++i) order.emplace(runs[i].series, i);
  return order;
}

}  // namespace

std::vector<SeedGroup> groupSeeds(const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits) {
  std::vector<int32_t> all(fits.size());
  for (size_t f = 0; f < fits.size(); ++f) all[f] = int32_t(f);
  return groupSeeds(runs, fits, all);
}

std::vector<SeedGroup> groupSeeds(const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                                  const std::vector<int32_t>& chosen) {
  const std::map<std::string, size_t> order = seriesOrder(runs);
  // Fits of each group in manifest order (seeds in their order).
  std::map<std::tuple<size_t, int32_t, int32_t>, std::vector<int32_t>> members;
  for (int32_t f : chosen) {
    const ManifestRun& r = runs[size_t(fits[size_t(f)].run)];
    members[{order.at(r.series), r.lags, fits[size_t(f)].h}].push_back(f);
  }
  std::vector<SeedGroup> groups;
  for (const auto& [key, list] : members) {
    SeedGroup g;
    const ManifestRun& r = runs[size_t(fits[size_t(list.front())].run)];
    g.series = r.series;
    g.lags = r.lags;
    g.h = std::get<2>(key);
    g.seeds = int32_t(list.size());
    for (int32_t f : list) {
      const double mse = fits[size_t(f)].mse;
      if (!std::isnan(mse) && (g.best < 0 || mse < fits[size_t(g.best)].mse)) g.best = f;
    }
    g.lmaxLow = g.lmaxHigh = std::nan("");
    if (g.best >= 0) {
      const double limit = fits[size_t(g.best)].mse * (1.0 + nearMse);
      for (int32_t f : list) {
        const FitRecord& fit = fits[size_t(f)];
        if (std::isnan(fit.mse) || fit.mse > limit) continue;
        ++g.near;
        const double l = fit.test.lmax;
        if (std::isnan(l)) continue;
        if (std::isnan(g.lmaxLow) || l < g.lmaxLow) g.lmaxLow = l;
        if (std::isnan(g.lmaxHigh) || l > g.lmaxHigh) g.lmaxHigh = l;
      }
    }
    groups.push_back(g);
  }
  return groups;
}

std::vector<SeriesChoice> chooseBySic(const std::vector<ManifestRun>& runs, const std::vector<bool>& finished,
                                      const std::vector<FitRecord>& fits, const std::vector<SeedGroup>& groups) {
  std::vector<SeriesChoice> choices;
  std::map<std::string, size_t> index;
  std::vector<const ManifestRun*> first;
  for (size_t i = 0; i < runs.size(); ++i) {
    auto [it, added] = index.emplace(runs[i].series, choices.size());
    if (added) {
      SeriesChoice c;
      c.series = runs[i].series;
      choices.push_back(c);
      first.push_back(&runs[i]);
    }
    SeriesChoice& c = choices[it->second];
    const ManifestRun& f = *first[it->second];
    ++c.runs;
    if (finished[i]) ++c.finished;
    if (runs[i].first != f.first || runs[i].ntobs != f.ntobs) c.commonSample = false;
  }
  // Each series' pick, its groups found again among the study's by series, lags and h.
  std::vector<std::vector<int32_t>> members(choices.size());
  for (size_t f = 0; f < fits.size(); ++f) members[index.at(runs[size_t(fits[f].run)].series)].push_back(int32_t(f));
  const auto globalIndex = [&](const SeedGroup& g) {
    for (size_t i = 0; i < groups.size(); ++i) {
      if (groups[i].series == g.series && groups[i].lags == g.lags && groups[i].h == g.h) return int32_t(i);
    }
    return int32_t(-1);
  };
  for (size_t c = 0; c < choices.size(); ++c) {
    const SeriesPick p = pickSeries(runs, fits, members[c]);
    if (p.group >= 0) choices[c].group = globalIndex(p.groups[size_t(p.group)]);
    if (p.fallback >= 0) choices[c].fallback = globalIndex(p.groups[size_t(p.fallback)]);
  }
  return choices;
}

SeriesPick pickSeries(const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                      const std::vector<int32_t>& members) {
  SeriesPick p;
  p.groups = groupSeeds(runs, fits, members);
  // The smallest SIC, among all groups and among those with a test.
  int32_t withTest = -1;
  for (size_t i = 0; i < p.groups.size(); ++i) {
    const SeedGroup& g = p.groups[i];
    if (g.best < 0 || std::isnan(fits[size_t(g.best)].sic)) continue;
    const double sic = fits[size_t(g.best)].sic;
    if (p.group < 0 || sic < fits[size_t(p.groups[size_t(p.group)].best)].sic) p.group = int32_t(i);
    if (hasTest(fits[size_t(g.best)]) &&
        (withTest < 0 || sic < fits[size_t(p.groups[size_t(withTest)].best)].sic)) {
      withTest = int32_t(i);
    }
  }
  // A chosen baseline is a verdict of its own (no network beats the mean): no fallback.
  if (p.group >= 0 && fits[size_t(p.groups[size_t(p.group)].best)].h > 0 && withTest != p.group) p.fallback = withTest;
  return p;
}

const char* verdictWord(const FitRecord& fit) {
  if (fit.h == 0) return "baseline";
  if (fit.nexp == 0) return "no exponents";
  if (!fit.untestable.empty()) return "not testable";
  const double t = fit.test.t[summary::kernelNW];
  if (std::isnan(t)) return "no test";
  if (fit.test.pPos[summary::kernelNW] < level) return "chaos";
  if (fit.test.pNeg[summary::kernelNW] < level) return "no chaos";
  return "undecided";
}

bool hasTest(const FitRecord& fit) {
  const std::string v = verdictWord(fit);
  return v == "chaos" || v == "no chaos" || v == "undecided";
}

}  // namespace tarno::study
