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
  const std::map<std::string, size_t> order = seriesOrder(runs);
  // Fits of each group in manifest order (seeds in their order).
  std::map<std::tuple<size_t, int32_t, int32_t>, std::vector<int32_t>> members;
  for (size_t f = 0; f < fits.size(); ++f) {
    const ManifestRun& r = runs[size_t(fits[f].run)];
    members[{order.at(r.series), r.lags, fits[f].h}].push_back(int32_t(f));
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
  for (size_t i = 0; i < groups.size(); ++i) {
    const SeedGroup& g = groups[i];
    SeriesChoice& c = choices[index.at(g.series)];
    if (g.best < 0 || std::isnan(fits[size_t(g.best)].sic)) continue;
    if (c.group < 0 || fits[size_t(g.best)].sic < fits[size_t(groups[size_t(c.group)].best)].sic) c.group = int32_t(i);
  }
  return choices;
}

const char* verdictWord(const FitRecord& fit) {
  if (fit.h == 0) return "baseline";
  if (fit.nexp == 0) return "no exponents";
  const double t = fit.test.t[summary::kernelNW];
  if (std::isnan(t)) return "no test";
  if (fit.test.pPos[summary::kernelNW] < level) return "chaos";
  if (fit.test.pNeg[summary::kernelNW] < level) return "no chaos";
  return "undecided";
}

}  // namespace tarno::study
