// What tarno-study collect prints: the seeds of every series, lag count and
// network, the verdict per series, the block exponents, the runs not finished.
#include "study_print.h"

#include <cmath>

#include "quoted_lambda.h"

namespace tarno::study {

namespace {

// x under the printf conversion fmt (which takes the width w first), or NA
// right-justified in w when x is not finite.
std::string cell(const char* fmt, int w, double x) {
  char buf[64];
  if (std::isfinite(x)) {
    std::snprintf(buf, sizeof buf, fmt, w, x);
  } else {
    std::snprintf(buf, sizeof buf, "%*s", w, std::isnan(x) ? "NA" : (x < 0 ? "-Inf" : "Inf"));
  }
  return buf;
}

}  // namespace

void printSeedTables(FILE* out, const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                     const std::vector<SeedGroup>& groups, const std::vector<SeriesChoice>& choices) {
  for (const SeriesChoice& c : choices) {
    const ManifestRun* first = nullptr;
    for (const ManifestRun& r : runs) {
      if (r.series == c.series) {
        first = &r;
        break;
      }
    }
    std::fprintf(out, "Series %s: %d runs, %d finished; ", c.series.c_str(), c.runs, c.finished);
    if (c.commonSample) {
      std::fprintf(out, "%d observations (targets %lld..%lld) for every lag count\n", first->ntobs,
                   static_cast<long long>(first->first), static_cast<long long>(first->last));
    } else {
      std::fprintf(out, "NOT on one common sample: SIC values of different lag counts do not compare\n");
    }
    std::fprintf(out, "\n lags    h  seeds  best          MSE          SIC  lambda_max     SE(NW)     t(NW)  %-12s  near  "
                      "lambda_max of near seeds\n", "verdict");
    bool any = false;
    for (size_t i = 0; i < groups.size(); ++i) {
      const SeedGroup& g = groups[i];
      if (g.series != c.series) continue;
      any = true;
      const bool chosen = int32_t(i) == c.group;
      if (g.best < 0) {
        std::fprintf(out, " %4d %4d%c %6d  no MSE is a number\n", g.lags, g.h, chosen ? '*' : ' ', g.seeds);
        continue;
      }
      const FitRecord& b = fits[size_t(g.best)];
      std::string range = "NA";
      if (!std::isnan(g.lmaxLow)) {
        char buf[64];
        if (g.lmaxLow == g.lmaxHigh) {
          std::snprintf(buf, sizeof buf, "%.4f", g.lmaxLow);
        } else {
          std::snprintf(buf, sizeof buf, "%.4f .. %.4f", g.lmaxLow, g.lmaxHigh);
        }
        range = buf;
      }
      std::fprintf(out, " %4d %4d%c %6d %5d %s %s %s %s %s  %-12s %5d  %s\n", g.lags, g.h, chosen ? '*' : ' ', g.seeds,
                   runs[size_t(b.run)].seed, cell("%*.6g", 12, b.mse).c_str(), cell("%*.5f", 12, b.sic).c_str(),
                   cell("%*.4f", 11, b.test.lmax).c_str(), cell("%*.3g", 10, b.seNW).c_str(),
                   cell("%*.2f", 9, b.test.t[summary::kernelNW]).c_str(), verdictWord(b), g.near, range.c_str());
    }
    if (!any) std::fprintf(out, " (no finished run)\n");
    std::fprintf(out, "\n");
  }
  std::fprintf(out,
               "  best: the seed of the smallest MSE; near: seeds whose MSE is at most 1%% above it (the best\n"
               "  included), with the range of their largest exponents; * marks the smallest SIC of the series.\n"
               "  t(NW) = lambda_max / SE(NW); verdict at the 5%% level: chaos when P(Z >= t) < 0.05, no chaos\n"
               "  when P(Z <= t) < 0.05, else undecided.\n\n");
}

namespace {

// The line of one choice's best fit in the verdict table (without the series), with its verdict.
void printChoice(FILE* out, const std::vector<ManifestRun>& runs, const FitRecord& b, const SeedGroup& g,
                 const std::string& verdict) {
  std::fprintf(out, "%5d %4d %5d %s %s %s %s  %-12s", g.lags, g.h, runs[size_t(b.run)].seed,
               cell("%*.5f", 12, b.sic).c_str(), cell("%*.4f", 11, b.test.lmax).c_str(),
               cell("%*.2f", 9, b.test.t[summary::kernelNW]).c_str(),
               cell("%*.3g", 10, b.test.pPos[summary::kernelNW]).c_str(), verdict.c_str());
}

// Under a verdict line: the value to quote over the seeds beside the fit's
// own error, and whether fits of equal quality disagree beyond it.
void printQuoted(FILE* out, const QuotedLambda& q, const FitRecord& v) {
  if (std::isnan(q.median)) return;
  std::fprintf(out, "   lambda_max to quote: %.4f, the median of %d %s (range %.4f .. %.4f, sd %s); "
                    "SE(NW) of this fit %s\n",
               q.median, q.testable, q.testable == 1 ? "seed's own choice" : "seeds' own choices", q.low, q.high,
               cell("%*.3g", 0, q.sd).c_str(),
               cell("%*.3g", 0, v.seNW).c_str());
  if (seedsDisagree(q, v.seNW)) {
    std::fprintf(out, "   fits of equal quality disagree: the seeds' choices range over %.4f .. %.4f, more than %g "
                      "HAC errors (%.3g): lambda_max is not determined to better than that range\n",
                 q.low, q.high, disagreeErrors, disagreeErrors * v.seNW);
  }
}

}  // namespace

// What the surrogates say of a series, in words, naming the test made.
std::string surrogateConclusion(const SurrogateTest& t) {
  char buf[320];
  const std::string below = belowEvery(t) ? "lambda_max below every surrogate's; " : "";
  if (std::isnan(t.p)) {
    std::snprintf(buf, sizeof buf, "no test (the series has no choice)");
  } else if (t.compared < surrogatesFor5) {
    std::snprintf(buf, sizeof buf,
                  "%sp = %.3g (rank %d of %d) from %d surrogate%s, which cannot give p below %.3g: %d are needed for a "
                  "test at 5 %%", below.c_str(), t.p, t.rank, t.compared + 1, t.compared, t.compared == 1 ? "" : "s",
                  1.0 / double(t.compared + 1), surrogatesFor5);
  } else if (!twoSided(t)) {
    std::snprintf(buf, sizeof buf,
                  "%sp = %.3g (rank %d of %d): the linear null is %s at 5 %% (one-sided, upper tail%s)", below.c_str(),
                  t.p, t.rank, t.compared + 1, rejectsAt5(t) ? "rejected" : "not rejected",
                  belowEvery(t) ? "; 39 surrogates or more test the lower tail as well" : "");
  } else {
    std::snprintf(buf, sizeof buf,
                  "%sp = %.3g (rank %d of %d from above, %d from below): the linear null is %s at 5 %% (two-sided)",
                  below.c_str(), testP(t), t.rank, t.compared + 1, t.rankBelow, rejectsAt5(t) ? "rejected" : "not rejected");
  }
  std::string s = buf;
  if (t.compared < t.surrogates) s += " (" + std::to_string(t.surrogates - t.compared) + " surrogates without a choice)";
  return s;
}

void printVerdicts(FILE* out, const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                   const std::vector<SeedGroup>& groups, const std::vector<SeriesChoice>& choices,
                   const std::vector<Stability>& stability, const std::vector<SurrogateTest>& tests) {
  std::fprintf(out, "Verdicts (smallest SIC over every lag count and network, each at its best seed):\n\n");
  std::fprintf(out, " %-20s  lags    h  seed          SIC  lambda_max     t(NW)   p(chaos)  %-12s  runs\n", "series",
               "verdict");
  for (size_t i = 0; i < choices.size(); ++i) {
    const SeriesChoice& c = choices[i];
    if (c.group < 0) {
      std::fprintf(out, " %-20s  no finished run to choose from (%d of %d finished)\n", c.series.c_str(), c.finished,
                   c.runs);
      continue;
    }
    const SeedGroup& g = groups[size_t(c.group)];
    const FitRecord& b = fits[size_t(g.best)];
    const Stability& s = stability[i];
    const SeriesVerdict sv = seriesVerdict(fits, groups, c, s, baselineSic(fits, groups, c.series));
    std::fprintf(out, " %-20s ", c.series.c_str());
    printChoice(out, runs, b, g, c.fallback >= 0 ? std::string(verdictWord(b)) : sv.word);
    std::fprintf(out, " %3d/%d\n", c.finished, c.runs);
    if (!b.untestable.empty()) std::fprintf(out, "   not testable: %s\n", b.untestable.c_str());
    if (c.fallback >= 0) {
      const SeedGroup& fg = groups[size_t(c.fallback)];
      std::fprintf(out, "   in its place the smallest SIC with a test:\n %-20s ", "");
      printChoice(out, runs, fits[size_t(fg.best)], fg, sv.word);
      std::fprintf(out, "\n");
    } else if (!hasTest(b) && b.h > 0) {
      std::fprintf(out, "   no network of the series carries a test\n");
    }
    if (!sv.why.empty()) std::fprintf(out, "   %s\n", sv.why.c_str());
    const int32_t v = verdictFit(groups, c);
    if (v >= 0 && hasTest(fits[size_t(v)]) && sv.word != "no verdict") {
      printQuoted(out, quotedLambda(fits, s), fits[size_t(v)]);
      if (fits[size_t(v)].lmaxAll > fits[size_t(v)].test.lmax) {
        std::fprintf(out, "   an exponent that the time-reversal check does not confirm, %.4f, lies above this lambda_max\n",
                     fits[size_t(v)].lmaxAll);
      }
    }
    if (sv.fragile) {
      const SeedGroup& vg = groups[size_t(c.fallback >= 0 ? c.fallback : c.group)];
      std::fprintf(out, "   fragile: %s rests on %d fit%s (seeds within 1%% of the best MSE) and on %d of %d seeds' own choices\n",
                   verdictWord(fits[size_t(v)]), vg.near, vg.near == 1 ? "" : "s", s.agree, s.seeds);
    }
    if (!c.commonSample) std::fprintf(out, "   not on one common sample: the SIC comparison across lag counts is void\n");
    if (c.finished < c.runs) std::fprintf(out, "   %d of the series' runs are not finished: the choice may change\n",
                                          c.runs - c.finished);
    for (const std::string& w : b.warnings) std::fprintf(out, "   warning (%s): %s\n", runs[size_t(b.run)].run.c_str(), w.c_str());
    for (const SurrogateTest& t : tests) {
      if (t.series == c.series) std::fprintf(out, "   surrogates: %s\n", surrogateConclusion(t).c_str());
    }
  }
  std::fprintf(out, "  p(chaos) = P(Z >= t(NW)), the one-sided p-value of H0 lambda_max <= 0. A verdict is fragile\n"
                    "  when fewer than 3/4 of the seeds' own choices share it; chaos needs every seed's own choice\n"
                    "  that carries a test to say chaos. SE(NW) is the error of one fit; the seeds' range shows how\n"
                    "  far fits of equal quality, other minima of the same network, lie apart.\n\n");
}

void printStability(FILE* out, const std::vector<FitRecord>& fits, const std::vector<SeedGroup>& groups,
                    const std::vector<SeriesChoice>& choices, const std::vector<Stability>& stability) {
  std::fprintf(out, "Stability over seeds (each seed's own smallest SIC over every lag count and network):\n\n");
  std::fprintf(out, " %-20s  seeds  chaos  undecided  no chaos  not testable  lambda_max median, range        "
                    "best of seeds  robust\n", "series");
  for (size_t i = 0; i < choices.size(); ++i) {
    const Stability& s = stability[i];
    std::string range = "NA";
    if (!std::isnan(s.lmaxLow)) {
      char buf[80];
      std::snprintf(buf, sizeof buf, "%.4f, %.4f .. %.4f", s.lmaxMedian, s.lmaxLow, s.lmaxHigh);
      range = buf;
    }
    const SeriesVerdict sv =
        seriesVerdict(fits, groups, choices[i], s, baselineSic(fits, groups, choices[i].series));
    const std::string verdict = (sv.fragile ? "fragile " : "") + sv.word;
    std::fprintf(out, " %-20s %6d %6d %10d %9d %13d  %-30s  %-14s %s\n", s.series.c_str(), s.seeds, s.counts[classChaos],
                 s.counts[classUndecided], s.counts[classNoChaos], s.counts[classNotTestable], range.c_str(),
                 verdict.c_str(), s.robust ? "yes" : "no");
  }
  std::fprintf(out, "  not testable counts the seeds whose choice carries no test (the baseline, no exponents, no\n"
                    "  usable error, a fit whose exponents mean nothing); the median and range are over the others.\n"
                    "  robust: the largest count of chaos, undecided and no chaos is at least 3/4 of the seeds;\n"
                    "  inconclusive: no seed's own choice carries a test.\n\n");
}

void printSurrogateTests(FILE* out, const std::vector<SurrogateTest>& tests) {
  if (tests.empty()) return;
  std::fprintf(out, "Surrogate test (each series' largest exponent at its choice against its surrogates', each chosen\n"
                    "by the same rule; a choice without a test ranks lowest, as -Inf):\n\n");
  std::fprintf(out, " %-20s  surrogates  lambda_max  surrogates' lambda_max     rank        p  linear null\n", "series");
  for (const SurrogateTest& t : tests) {
    char range[64] = "NA";
    if (t.compared > 0) {
      std::snprintf(range, sizeof range, "%s .. %s", cell("%*.4f", 0, t.low).c_str(), cell("%*.4f", 0, t.high).c_str());
    }
    char rank[32] = "NA";
    if (!std::isnan(t.p)) std::snprintf(rank, sizeof rank, "%d/%d", t.rank, t.compared + 1);
    const char* null = std::isnan(t.p)               ? "no test"
                       : t.compared < surrogatesFor5 ? "too few"
                       : rejectsAt5(t)               ? "rejected"
                                                     : "not rejected";
    std::fprintf(out, " %-20s %5d/%-5d %s  %-24s %6s %s  %s%s\n", t.series.c_str(), t.compared, t.surrogates,
                 cell("%*.4f", 11, t.lmax).c_str(), range, rank, cell("%*.3g", 8, testP(t)).c_str(), null,
                 std::isnan(t.p) ? "" : twoSided(t) ? (belowEvery(t) ? ", two-sided, below every surrogate" : ", two-sided")
                                  : belowEvery(t) ? ", one-sided, below every surrogate" : "");
  }
  std::fprintf(out, "  rank: 1 + the surrogates whose largest exponent is at least the series'; p = rank / (compared\n"
                    "  + 1), the upper tail alone below 39 surrogates compared; from 39 on the test is two-sided,\n"
                    "  p = 2 min(rank, rank from below) / (compared + 1), the rank from below counting the\n"
                    "  surrogates at most the series'. The null (a linear Gaussian process through a monotone static\n"
                    "  transform) is rejected at 5 %% when p <= 0.05, which needs 19 surrogates or more. A rejection is evidence of nonlinearity,\n"
                    "  of chaos only with a positive, significant largest exponent as well.\n\n");
}

void printBlocks(FILE* out, int32_t k, const std::vector<BlockRow>& rows) {
  std::fprintf(out, "Largest exponent over %d non-overlapping block%s of the chosen network's derivatives:\n\n", k,
               k == 1 ? "" : "s");
  std::fprintf(out, " %-20s %-24s    h      report        file", "series", "run");
  for (int32_t b = 1; b <= k; ++b) {
    const std::string name = "block " + std::to_string(b);
    std::fprintf(out, " %13s", name.c_str());
  }
  std::fprintf(out, "\n");
  for (const BlockRow& r : rows) {
    std::fprintf(out, " %-20s %-24s", r.series.c_str(), r.run.c_str());
    if (!r.why.empty()) {
      std::fprintf(out, "  %s\n", r.why.c_str());
      continue;
    }
    std::fprintf(out, " %4d %s %s", r.h, cell("%*.6f", 11, r.report).c_str(), cell("%*.6f", 11, r.file).c_str());
    for (size_t b = 0; b < r.blocks.size(); ++b) {
      const bool floor = b < r.floored.size() && r.floored[b] > summary::flooredShare;
      std::fprintf(out, " %s%s", cell("%*.6f", floor ? 12 : 13, r.blocks[b]).c_str(), floor ? "f" : "");
    }
    std::fprintf(out, "\n");
  }
  std::fprintf(out,
               "  report: lambda_max as the report prints it; file: the same estimate from the derivatives file,\n"
               "  whose 5 significant digits move it in the last printed places; each block starts the QR\n"
               "  estimate afresh. f: more than 1%% of the block's terms of lambda_max are the floor -20 of the\n"
               "  logarithm (derivatives at zero): the value comes from the floor, not from the series.\n\n");
}

void printUnfinished(FILE* out, size_t total, const std::vector<Unfinished>& list) {
  if (list.empty()) {
    std::fprintf(out, "All %zu runs are finished and read.\n", total);
    return;
  }
  std::fprintf(out, "Runs without results (%zu of %zu):\n", list.size(), total);
  for (const Unfinished& u : list) {
    switch (u.place.state) {
      case RunState::Failed:
        std::fprintf(out, "  %-24s %s (console: %s/console.txt)\n", u.run.c_str(), howItEnded(u.place).c_str(),
                     u.place.record.c_str());
        break;
      case RunState::NotRun:
        std::fprintf(out, "  %-24s not run to its end\n", u.run.c_str());
        break;
      case RunState::Finished:
        std::fprintf(out, "  %-24s finished, but cannot be read: %s\n", u.run.c_str(), u.place.status.c_str());
        break;
    }
  }
}

}  // namespace tarno::study
