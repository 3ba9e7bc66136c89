// The time-reversal check of a study made with --reversal: an exponent of a
// series' fit is the system's when the reversed series' fit has it changed in sign.
#include "reversal_check.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <tuple>

#include "verdict.h"

namespace tarno::study {

namespace {

constexpr char reversedSuffix[] = "~rev";

// Whether the word --reverse stands among the tarno-prep options.
bool reversedOptions(const std::string& options) {
  std::istringstream words(options);
  std::string w;
  while (words >> w) {
    if (w == "--reverse") return true;
  }
  return false;
}

std::string exponentList(const FitRecord& fit) {
  std::string s;
  char buf[32];
  for (const summary::Exponent& e : fit.exps) {
    std::snprintf(buf, sizeof buf, "%s%.4f", s.empty() ? "" : " ", e.lambda);
    s += buf;
  }
  return s;
}

}  // namespace

std::string reversalOf(const std::vector<ManifestRun>& runs, const std::string& series) {
  const size_t n = sizeof reversedSuffix - 1;
  if (series.size() <= n || series.compare(series.size() - n, n, reversedSuffix) != 0) return "";
  const std::string forward = series.substr(0, series.size() - n);
  bool any = false, hasForward = false;
  for (const ManifestRun& r : runs) {
    if (r.series == series) {
      if (!reversedOptions(r.prepOptions)) return "";
      any = true;
    }
    hasForward = hasForward || r.series == forward;
  }
  return any && hasForward ? forward : "";
}

std::vector<int32_t> matchReversed(const std::vector<summary::Exponent>& fwd,
                                   const std::vector<summary::Exponent>& rev) {
  std::vector<std::tuple<double, int32_t, int32_t>> pairs;
  const int32_t k = summary::kernelNW;
  for (size_t i = 0; i < fwd.size(); ++i) {
    for (size_t j = 0; j < rev.size(); ++j) {
      const double d = std::fabs(fwd[i].lambda + rev[j].lambda);
      const double tol = matchErrors * std::sqrt(fwd[i].se[k] * fwd[i].se[k] + rev[j].se[k] * rev[j].se[k]);
      if (d <= tol) pairs.emplace_back(d, int32_t(i), int32_t(j));  // false for any NaN
    }
  }
  std::sort(pairs.begin(), pairs.end());
  std::vector<int32_t> partner(fwd.size(), -1);
  std::vector<bool> taken(rev.size(), false);
  for (const auto& [d, i, j] : pairs) {
    if (partner[size_t(i)] >= 0 || taken[size_t(j)]) continue;
    partner[size_t(i)] = j;
    taken[size_t(j)] = true;
  }
  return partner;
}

std::vector<ReversalCheck> applyReversalCheck(const std::vector<ManifestRun>& runs, std::vector<FitRecord>& fits) {
  std::vector<ReversalCheck> checks(fits.size());
  // The reference of every reversed series and lag count: the smallest SIC
  // with a test, the first of equal ones.
  std::map<std::pair<std::string, int32_t>, int32_t> reference;
  std::map<std::string, std::string> forwardOf;
  for (const ManifestRun& r : runs) {
    if (forwardOf.count(r.series) == 0) forwardOf[r.series] = reversalOf(runs, r.series);
  }
  for (size_t f = 0; f < fits.size(); ++f) {
    const FitRecord& fit = fits[f];
    const ManifestRun& r = runs[size_t(fit.run)];
    const std::string& forward = forwardOf[r.series];
    if (forward.empty() || fit.h == 0 || fit.nexp == 0 || !hasTest(fit) || std::isnan(fit.sic)) continue;
    auto [it, added] = reference.emplace(std::make_pair(forward, r.lags), int32_t(f));
    if (!added && fit.sic < fits[size_t(it->second)].sic) it->second = int32_t(f);
  }
  std::map<std::string, bool> hasReversal;
  for (const auto& [series, forward] : forwardOf) {
    if (!forward.empty()) hasReversal[forward] = true;
  }
  for (size_t f = 0; f < fits.size(); ++f) {
    FitRecord& fit = fits[f];
    const ManifestRun& r = runs[size_t(fit.run)];
    if (!hasReversal[r.series] || fit.h == 0 || fit.nexp == 0) continue;
    const auto ref = reference.find({r.series, r.lags});
    if (ref == reference.end()) {
      if (fit.untestable.empty()) {
        fit.untestable = "the reversed series has no network with a test at " + std::to_string(r.lags) +
                         " lags to check the exponents against.";
      }
      continue;
    }
    ReversalCheck& c = checks[f];
    c.reference = ref->second;
    c.partner = matchReversed(fit.exps, fits[size_t(c.reference)].exps);
    int32_t top = -1;
    for (int32_t i = 0; i < fit.nexp; ++i) {
      if (c.partner[size_t(i)] >= 0 && (top < 0 || fit.exps[size_t(i)].lambda > fit.exps[size_t(top)].lambda)) top = i;
    }
    // Confirmation only ever removes exponents: with none confirmed and every
    // exponent at or below 0, the largest of all bounds the system's from
    // above, and its test stands (it can say no chaos, never chaos).
    if (top < 0 && fit.lmaxAll <= 0.0) continue;
    if (top < 0) {
      if (fit.untestable.empty()) {
        fit.untestable = "no exponent is confirmed by the time-reversal check (none matches a reversed one changed "
                         "in sign): lambda_max is not identified.";
      }
      fit.test = summary::noTest();
      fit.seNW = std::nan("");
      continue;
    }
    fit.test = summary::exponentTest(fit.exps[size_t(top)], top + 1);
    fit.seNW = fit.exps[size_t(top)].se[summary::kernelNW];
  }
  return checks;
}

void printReversalCheck(FILE* out, const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                        const std::vector<ReversalCheck>& checks, const std::vector<SeedGroup>& groups,
                        const std::vector<SeriesChoice>& choices, const std::vector<Stability>& stability) {
  bool any = false;
  for (size_t i = 0; i < choices.size() && !any; ++i) {
    for (int32_t f : stability[i].seedFits) any = any || checks[size_t(f)].reference >= 0;
  }
  if (!any) return;
  std::fprintf(out, "Time-reversal check (each exponent of a chosen network against the exponents, changed in sign,\n"
                    "of the reversed series' network of smallest SIC at its lag count over every seed):\n\n");
  for (size_t i = 0; i < choices.size(); ++i) {
    const SeriesChoice& c = choices[i];
    // The chosen fits: each seed's own, then the best of seeds (when it is none of them).
    std::vector<std::pair<std::string, int32_t>> chosen;
    for (int32_t f : stability[i].seedFits) {
      chosen.emplace_back("seed " + std::to_string(runs[size_t(fits[size_t(f)].run)].seed), f);
    }
    const int32_t best = verdictFit(groups, c);
    if (best >= 0 && std::find(stability[i].seedFits.begin(), stability[i].seedFits.end(), best) ==
                         stability[i].seedFits.end()) {
      chosen.emplace_back("best of seeds", best);
    }
    bool checked = false;
    for (const auto& [label, f] : chosen) checked = checked || checks[size_t(f)].reference >= 0;
    if (!checked) continue;
    std::fprintf(out, " %s\n", c.series.c_str());
    std::vector<int32_t> shown;
    for (const auto& [label, f] : chosen) {
      const int32_t ref = checks[size_t(f)].reference;
      if (ref < 0 || std::find(shown.begin(), shown.end(), ref) != shown.end()) continue;
      shown.push_back(ref);
      const FitRecord& rf = fits[size_t(ref)];
      const ManifestRun& rr = runs[size_t(rf.run)];
      std::fprintf(out, "   reversed at %d lags: %s, h = %d (SIC %.5f): %s\n", rr.lags, rr.run.c_str(), rf.h, rf.sic,
                   exponentList(rf).c_str());
    }
    for (const auto& [label, f] : chosen) {
      const FitRecord& fit = fits[size_t(f)];
      const ReversalCheck& k = checks[size_t(f)];
      const ManifestRun& r = runs[size_t(fit.run)];
      std::fprintf(out, "   %s (%s, %d lags, h = %d):", label.c_str(), r.run.c_str(), r.lags, fit.h);
      if (k.reference < 0) {
        std::fprintf(out, " %s\n", fit.h == 0 ? "the baseline, no exponents"
                                    : fit.nexp == 0 ? "no exponents"
                                                    : "not checked: no reversed network with a test at this lag count");
        continue;
      }
      for (int32_t e = 0; e < fit.nexp; ++e) {
        std::fprintf(out, "%s %.4f %s", e ? "," : "", fit.exps[size_t(e)].lambda,
                     k.partner[size_t(e)] >= 0 ? "confirmed" : "not confirmed");
      }
      if (std::isnan(fit.test.lmax)) {
        std::fprintf(out, "; lambda_max not identified\n");
        continue;
      }
      if (std::find_if(k.partner.begin(), k.partner.end(), [](int32_t j) { return j >= 0; }) == k.partner.end()) {
        std::fprintf(out, "; none confirmed, none above 0: lambda_max at most %.4f (t = %.2f)\n", fit.test.lmax,
                     fit.test.t[summary::kernelNW]);
        continue;
      }
      std::fprintf(out, "; lambda_max %.4f (t = %.2f)\n", fit.test.lmax, fit.test.t[summary::kernelNW]);
      if (fit.lmaxAll > fit.test.lmax) {
        std::fprintf(out, "     an unconfirmed exponent, %.4f, lies above it: an exponent of the embedding, not of "
                          "the system\n", fit.lmaxAll);
      }
    }
  }
  std::fprintf(out, "  confirmed: a reversed exponent lies within 2 joint Newey/West errors of it changed in sign\n"
                    "  (|lf + lr| <= 2 sqrt(SEf^2 + SEr^2)), pairs one to one, the closest first. lambda_max is the\n"
                    "  largest confirmed exponent, with its own test; with none confirmed it is not identified and\n"
                    "  the network not testable, unless no exponent is above 0: the largest of all then bounds the\n"
                    "  system's and keeps its test. Spurious exponents of an embedding with more lags than the\n"
                    "  system needs do not change sign under reversal.\n\n");
}

}  // namespace tarno::study
