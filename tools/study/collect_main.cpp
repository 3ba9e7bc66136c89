// tarno-study-collect (tarno-study collect): every finished run of a study
// read into one tidy table, summarised over the seeds, with a verdict per series.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/capacity.h"
#include "denoised_note.h"
#include "derivatives_blocks.h"
#include "diagnostics_file.h"
#include "quoted_lambda.h"
#include "report_table.h"
#include "reversal_check.h"
#include "seed_summary.h"
#include "stability.h"
#include "study_manifest.h"
#include "study_print.h"
#include "study_runs.h"
#include "surrogate_test.h"
#include "choice_bds.h"
#include "summary_csv.h"
#include "verdict.h"
#include "whole_files.h"

namespace tarno::study {

namespace {

using summary::csvReal;

constexpr int exitUnfinished = 1;  // a bad command line, or runs that are not finished or cannot be read
constexpr int exitFileError = 2;   // the manifest cannot be read, or the CSV file exists or cannot be written

const char usage[] =
    "Usage: tarno-study collect STUDY [--csv FILE] [--summary FILE] [--stability FILE] [--surrogates FILE]\n"
    "                           [--blocks K]\n"
    "  STUDY        a study folder made by tarno-study init\n"
    "  --csv FILE   write one row per run and model (the baseline as h = 0) to FILE,\n"
    "               created new: the run's settings, the report's criteria and exponents,\n"
    "               the test of the largest exponent, the solver's diagnostics, warnings\n"
    "  --summary FILE  write the summary over the seeds to FILE, created new: one row per\n"
    "               series, lag count and network with its best seed and the SIC choice\n"
    "  --stability FILE  write one row per series to FILE, created new: the verdicts of\n"
    "               each seed's own SIC choice counted, the median and range of their\n"
    "               largest exponents, the best-of-seeds verdict and whether it is robust\n"
    "               (with the surrogate test, in a study with surrogates), and last the\n"
    "               lambda_max to quote: the median, range and sd over the seeds' choices\n"
    "  --surrogates FILE  write one row per series and surrogate to FILE, created new:\n"
    "               the choice of each and the largest exponent it is ranked by\n"
    "  --blocks K   the largest exponent over K non-overlapping blocks of the chosen\n"
    "               network's derivatives, beside its full-sample value\n";

[[noreturn]] void fail(int status, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "tarno-study collect: %s\n", message.c_str());
  std::exit(status);
}

// A CSV field as it stands, or quoted when it holds a comma, a quote or a line end.
std::string csvText(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += (c == '"') ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::vector<std::string> csvHeader(int32_t nexpcols) {
  std::vector<std::string> h = {"run", "series", "lags", "seed", "hmin", "hmax", "first", "last", "prep_options"};
  for (const std::string& c : summary::csvHeader(nexpcols)) h.push_back(c);
  for (const char* c : {"iterations", "residual_evaluations", "jacobian_evaluations", "stop", "scaled_gradient",
                        "mse_start", "mse_fit", "warnings"}) {
    h.push_back(c);
  }
  return h;
}

// The CSV row of row r of the run's table, with the run's settings before it
// and its diagnostics and warnings after it.
std::vector<std::string> csvRow(const ManifestRun& run, const summary::ReportTable& table, int32_t r,
                                int32_t nexpcols, const std::vector<summary::FitDiagnostics>& diag,
                                const std::vector<summary::Warning>& warnings) {
  const int32_t h = table.rows[size_t(r)].h;
  std::vector<std::string> f = {run.run, run.series, std::to_string(run.lags), std::to_string(run.seed),
                                std::to_string(run.hmin), std::to_string(run.hmax), std::to_string(run.first),
                                std::to_string(run.last), csvText(run.prepOptions)};
  for (const std::string& c : summary::csvFields(table, r, nexpcols)) f.push_back(c);
  const summary::FitDiagnostics* d = nullptr;
  for (const summary::FitDiagnostics& x : diag) {
    if (x.h == h && h > 0) d = &x;
  }
  if (d) {
    for (const std::string& c : {std::to_string(d->iterations), std::to_string(d->nfev), std::to_string(d->njev),
                                 d->stop, csvReal(d->gradient), csvReal(d->mseStart), csvReal(d->mseFit)}) {
      f.push_back(c);
    }
  } else {
    for (int i = 0; i < 7; ++i) f.push_back("NA");
  }
  const std::string tags = summary::warningCodes(warnings, h);
  f.push_back(tags.empty() ? "NA" : tags);
  return f;
}

std::vector<std::string> summaryHeader(int32_t nexpcols) {
  std::vector<std::string> h = {"series", "lags", "h", "seeds", "best_seed", "best_run", "mse", "sic", "lambda_max",
                                "se_nw", "t_nw", "p_neg_nw", "p_pos_nw", "verdict", "near", "lambda_max_near_low",
                                "lambda_max_near_high", "sic_choice"};
  for (int32_t i = 1; i <= nexpcols; ++i) {
    const std::string n = std::to_string(i);
    for (const char* c : {"lambda_", "se_nw_", "se_pz_", "se_qs_"}) h.push_back(c + n);
  }
  h.push_back("warnings");
  return h;
}

// The summary row of group g: its best seed's fit, the seeds near it,
// whether it is its series' SIC choice, and the best fit's exponents.
std::vector<std::string> summaryRow(const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                                    const std::vector<SeedGroup>& groups, const std::vector<SeriesChoice>& choices,
                                    int32_t g, int32_t nexpcols) {
  const SeedGroup& s = groups[size_t(g)];
  bool chosen = false;
  for (const SeriesChoice& c : choices) chosen = chosen || c.group == g;
  std::vector<std::string> f = {csvText(s.series), std::to_string(s.lags), std::to_string(s.h), std::to_string(s.seeds)};
  if (s.best < 0) {
    for (int i = 0; i < 9; ++i) f.push_back("NA");
  } else {
    const FitRecord& b = fits[size_t(s.best)];
    const ManifestRun& r = runs[size_t(b.run)];
    for (const std::string& c : {std::to_string(r.seed), r.run, csvReal(b.mse), csvReal(b.sic), csvReal(b.test.lmax),
                                 csvReal(b.seNW), csvReal(b.test.t[summary::kernelNW]),
                                 csvReal(b.test.pNeg[summary::kernelNW]), csvReal(b.test.pPos[summary::kernelNW])}) {
      f.push_back(c);
    }
  }
  f.push_back(s.best < 0 ? "NA" : std::string(verdictWord(fits[size_t(s.best)])));
  f.push_back(std::to_string(s.near));
  f.push_back(csvReal(s.lmaxLow));
  f.push_back(csvReal(s.lmaxHigh));
  f.push_back(chosen ? "1" : "0");
  for (int32_t i = 0; i < nexpcols; ++i) {
    const bool has = s.best >= 0 && i < fits[size_t(s.best)].nexp;
    const summary::Exponent* e = has ? &fits[size_t(s.best)].exps[size_t(i)] : nullptr;
    f.push_back(has ? csvReal(e->lambda) : "NA");
    for (int32_t k = 0; k < 3; ++k) f.push_back(has ? csvReal(e->se[k]) : "NA");
  }
  f.push_back(s.best < 0 || fits[size_t(s.best)].codes.empty() ? "NA" : fits[size_t(s.best)].codes);
  return f;
}

std::vector<std::string> stabilityHeader() {
  return {"series", "seeds", "chaos", "undecided", "no_chaos", "not_testable", "lambda_max_median", "lambda_max_low",
          "lambda_max_high", "lags", "h", "best_seed", "verdict", "fallback", "near", "agree", "robust"};
}

// The stability row of series i: its counts over the seeds, then the
// best-of-seeds verdict with the network it comes from (the fallback when the
// SIC choice carries no test), the seeds near that fit, the seeds' own
// choices of its class, and whether the largest count is robust.
std::vector<std::string> stabilityRow(const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                                      const std::vector<SeedGroup>& groups, const std::vector<SeriesChoice>& choices,
                                      const std::vector<Stability>& stability, size_t i) {
  const Stability& s = stability[i];
  const SeriesChoice& c = choices[i];
  std::vector<std::string> f = {csvText(s.series), std::to_string(s.seeds)};
  for (int32_t k = 0; k < verdictClasses; ++k) f.push_back(std::to_string(s.counts[k]));
  for (double x : {s.lmaxMedian, s.lmaxLow, s.lmaxHigh}) f.push_back(csvReal(x));
  const int32_t g = c.fallback >= 0 ? c.fallback : c.group;
  if (g < 0) {
    for (int k = 0; k < 7; ++k) f.push_back("NA");
  } else {
    const FitRecord& b = fits[size_t(groups[size_t(g)].best)];
    const std::string verdict = seriesVerdict(fits, groups, c, s, baselineSic(fits, groups, c.series)).word;
    for (const std::string& x : {std::to_string(groups[size_t(g)].lags), std::to_string(groups[size_t(g)].h),
                                 std::to_string(runs[size_t(b.run)].seed), verdict,
                                 std::string(c.fallback >= 0 ? "1" : "0"), std::to_string(groups[size_t(g)].near),
                                 std::to_string(s.agree)}) {
      f.push_back(x);
    }
  }
  f.push_back(s.robust ? "1" : "0");
  return f;
}

// The surrogate test's columns of the stability CSV: linear_null_rejected is
// the test made (two-sided from 39 surrogates compared), the ranks and p of
// each tail beside it.
std::vector<std::string> surrogateHeader() {
  return {"surrogates", "surrogates_compared", "surrogate_lambda_max", "surrogate_low", "surrogate_high",
          "surrogate_rank", "surrogate_p", "linear_null_rejected", "surrogate_rank_below", "surrogate_p_below"};
}

// A ranked value: -Inf for a choice without a test, NA for none.
std::string rankedText(double x) {
  if (std::isinf(x)) return x < 0 ? "-Inf" : "Inf";
  return csvReal(x);
}

std::vector<std::string> surrogateFields(const SurrogateTest* t) {
  if (!t) return std::vector<std::string>(surrogateHeader().size(), "NA");
  return {std::to_string(t->surrogates), std::to_string(t->compared), rankedText(t->lmax), rankedText(t->low),
          rankedText(t->high), std::isnan(t->p) ? "NA" : std::to_string(t->rank), csvReal(t->p),
          std::isnan(t->p) || t->compared < surrogatesFor5 ? "NA" : (rejectsAt5(*t) ? "1" : "0"),
          std::isnan(t->p) ? "NA" : std::to_string(t->rankBelow), csvReal(t->pBelow)};
}

// The rows of --surrogates: per series with surrogates, the series itself
// (surrogate 0) and each surrogate, with its choice and the value it is ranked by.
void writeSurrogateRows(FILE* csv, const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                        const std::vector<SeedGroup>& groups, const std::vector<SeriesChoice>& choices,
                        const std::vector<SurrogateTest>& tests) {
  summary::writeCsvLine(csv, {"series", "surrogate", "name", "surrogate_seed", "run", "lags", "h", "verdict", "lambda_max", "ranked"});
  for (const SurrogateTest& t : tests) {
    std::vector<int32_t> members = {t.choice};
    members.insert(members.end(), t.members.begin(), t.members.end());
    for (size_t j = 0; j < members.size(); ++j) {
      const SeriesChoice& c = choices[size_t(members[j])];
      int32_t seed = 0;
      for (const ManifestRun& r : runs) {
        if (r.series == c.series) seed = r.surrogateSeed;
      }
      std::vector<std::string> f = {csvText(t.series), std::to_string(j), csvText(c.series),
                                    j == 0 ? "NA" : std::to_string(seed)};
      if (c.group < 0) {
        for (int k = 0; k < 6; ++k) f.push_back("NA");
      } else {
        const SeedGroup& g = groups[size_t(c.group)];
        const FitRecord& b = fits[size_t(g.best)];
        for (const std::string& x : {runs[size_t(b.run)].run, std::to_string(g.lags), std::to_string(g.h),
                                     std::string(verdictWord(b)), csvReal(b.test.lmax), rankedText(rankedLambda(b))}) {
          f.push_back(x);
        }
      }
      summary::writeCsvLine(csv, f);
    }
  }
}

// The derivatives of one network, element (t, m) at deriv[t + m * maxobs].
double deriv[maxobs * maxlag];

int run(int argc, char** argv) {
  std::string folder, csv, summaryCsv, stabilityCsv, surrogateCsv;
  int32_t blocks = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (a == "--csv" || a == "--summary" || a == "--stability" || a == "--surrogates" || a == "--blocks") {
      if (i + 1 == argc || argv[i + 1][0] == '\0') fail(exitUnfinished, a + " needs a value\n" + usage);
      const std::string v = argv[++i];
      if (a != "--blocks" && v[0] == '-') {
        fail(exitUnfinished, a + ": \"" + v + "\" starts with '-', which reads as an option: write ./" + v +
                                 " for a file name of that form");
      }
      if (a == "--csv") {
        csv = v;
      } else if (a == "--summary") {
        summaryCsv = v;
      } else if (a == "--stability") {
        stabilityCsv = v;
      } else if (a == "--surrogates") {
        surrogateCsv = v;
      } else {
        const auto r = std::from_chars(v.data(), v.data() + v.size(), blocks);
        if (r.ec != std::errc() || r.ptr != v.data() + v.size() || blocks < 1 || blocks > maxobs) {
          fail(exitUnfinished, "--blocks: \"" + v + "\" is not a number of blocks of 1..7000");
        }
      }
    } else if (a.size() > 1 && a[0] == '-') {
      fail(exitUnfinished, "unknown option " + a + "\n" + usage);
    } else if (folder.empty()) {
      folder = a;
    } else {
      fail(exitUnfinished, "one study at a time: " + a +
                               " is a second one (one study holds series with different transforms: "
                               "tarno-study init STUDY FILE:TRANSFORMS ...)");
    }
  }
  if (folder.empty()) fail(exitUnfinished, std::string("no study given\n") + usage);

  std::string why;
  std::vector<ManifestRun> runs;
  if (!readManifest(folder + "/manifest.csv", runs, why)) fail(exitFileError, why);
  int32_t nexpcols = 0;
  for (const ManifestRun& r : runs) {
    if (r.exponents && r.lags > nexpcols) nexpcols = r.lags;
  }
  {
    const std::string* named[] = {&csv, &summaryCsv, &stabilityCsv, &surrogateCsv};
    for (size_t i = 0; i < std::size(named); ++i) {
      for (size_t j = i + 1; j < std::size(named); ++j) {
        if (!named[i]->empty() && *named[i] == *named[j]) {
          fail(exitUnfinished, "--csv, --summary, --stability and --surrogates name the same file");
        }
      }
    }
  }
  bool withSurrogates = false;
  for (const ManifestRun& r : runs) withSurrogates = withSurrogates || !r.original.empty();
  if (!surrogateCsv.empty() && !withSurrogates) {
    fail(exitUnfinished, "--surrogates: the study has no surrogates (tarno-study init --surrogates K makes them)");
  }
  // Every name is checked before anything is written; the files appear, whole,
  // only when all of them are written.
  WholeFiles out;
  const auto take = [&](const std::string& path) -> FILE* {
    if (path.empty()) return nullptr;
    FILE* f = out.add(path, why);
    if (f == nullptr) fail(exitFileError, why);
    return f;
  };
  FILE* const tidy = take(csv);
  FILE* const seedCsv = take(summaryCsv);
  FILE* const stableCsv = take(stabilityCsv);
  FILE* const surrCsv = take(surrogateCsv);
  if (tidy) summary::writeCsvLine(tidy, csvHeader(nexpcols));

  // Every run: finished ones read into fit records and CSV rows, the others listed.
  std::vector<FitRecord> fits;
  std::vector<bool> finished(runs.size(), false);
  std::vector<Unfinished> unfinished;
  std::set<std::string> denoised;  // the series with runs from a denoised series
  for (size_t i = 0; i < runs.size(); ++i) {
    const ManifestRun& r = runs[i];
    const RunPlace place = placeOf(folder, r.run);
    if (place.state != RunState::Finished) {
      unfinished.push_back({r.run, place});
      continue;
    }
    summary::ReportTable table;
    std::vector<summary::FitDiagnostics> diag;
    const std::string diagPath = place.done + "/diagnostics.csv";
    std::string problem;
    if (!summary::readReport(place.done + "/run.out", table, why)) {
      problem = why;
    } else if (!table.complete) {
      problem = "its report lacks networks of " + std::to_string(table.hmin) + ".." + std::to_string(table.hmax);
    } else if (table.nlag != r.lags || table.ntobs != r.ntobs) {
      problem = "its report has " + std::to_string(table.nlag) + " lags and " + std::to_string(table.ntobs) +
                " observations, the manifest " + std::to_string(r.lags) + " and " + std::to_string(r.ntobs);
    } else if (access(diagPath.c_str(), F_OK) == 0 && !summary::readDiagnostics(diagPath, diag, why)) {
      problem = why;
    }
    if (!problem.empty()) {
      RunPlace bad = place;
      bad.status = problem;
      unfinished.push_back({r.run, bad});
      continue;
    }
    finished[i] = true;
    if (summary::fromDenoisedSeries(table.title)) denoised.insert(r.series);
    const std::vector<summary::Warning> warnings = summary::findWarnings(table, diag);
    for (int32_t k = 0; k < int32_t(table.rows.size()); ++k) {
      const summary::ModelRow& m = table.rows[size_t(k)];
      FitRecord fit;
      fit.run = int32_t(i);
      fit.h = m.h;
      fit.mse = m.mse;
      fit.sic = m.sic;
      fit.nexp = m.nexp;
      fit.exps.assign(m.exps, m.exps + m.nexp);
      fit.test = summary::testRow(m);
      fit.seNW = fit.test.imax > 0 ? m.exps[fit.test.imax - 1].se[summary::kernelNW] : std::nan("");
      fit.lmaxAll = fit.test.lmax;
      for (const summary::Warning& w : warnings) {
        if (w.h == m.h && m.h > 0) fit.warnings.push_back(w.text);
      }
      if (m.h > 0) fit.untestable = summary::untestableReason(warnings, m.h);
      fit.codes = summary::warningCodes(warnings, m.h);
      fits.push_back(fit);
      if (tidy) summary::writeCsvLine(tidy, csvRow(r, table, k, nexpcols, diag, warnings));
    }
  }

  const std::vector<ReversalCheck> checks = applyReversalCheck(runs, fits);
  const std::vector<SeedGroup> groups = groupSeeds(runs, fits);
  const std::vector<SeriesChoice> allChoices = chooseBySic(runs, finished, fits, groups);
  // Surrogates are chosen like the series, tested against them, and shown
  // only in the surrogate test, reversed series only in the time-reversal
  // check: every table below is of the series themselves.
  const std::vector<SurrogateTest> tests = surrogateTests(runs, fits, groups, allChoices);
  std::vector<SeriesChoice> choices;
  for (const SeriesChoice& c : allChoices) {
    if (!isSurrogate(runs, c.series) && reversalOf(runs, c.series).empty()) choices.push_back(c);
  }
  if (seedCsv) {
    summary::writeCsvLine(seedCsv, summaryHeader(nexpcols));
    for (size_t g = 0; g < groups.size(); ++g) {
      summary::writeCsvLine(seedCsv, summaryRow(runs, fits, groups, allChoices, int32_t(g), nexpcols));
    }
  }
  const std::vector<Stability> stability = stabilityOf(runs, fits, groups, choices);
  if (stableCsv) {
    // The BDS test of each choice's residuals, in a study made with --fitted.
    std::vector<ChoiceBds> bds;
    for (const SeriesChoice& c : choices) bds.push_back(choiceBds(folder, runs, fits, groups, c));
    bool withFitted = false;
    for (size_t i = 0; i < runs.size() && !withFitted; ++i) {
      withFitted = finished[i] && access((placeOf(folder, runs[i].run).done + "/run.fit").c_str(), F_OK) == 0;
    }
    std::vector<std::string> header = stabilityHeader();
    if (withSurrogates) for (const std::string& c : surrogateHeader()) header.push_back(c);
    for (const std::string& c : quotedHeader()) header.push_back(c);
    if (withFitted) for (const std::string& c : summary::bdsHeader()) header.push_back(c);
    summary::writeCsvLine(stableCsv, header);
    for (size_t i = 0; i < choices.size(); ++i) {
      std::vector<std::string> row = stabilityRow(runs, fits, groups, choices, stability, i);
      if (withSurrogates) {
        const SurrogateTest* t = nullptr;
        for (const SurrogateTest& x : tests) {
          if (x.series == choices[i].series) t = &x;
        }
        for (const std::string& c : surrogateFields(t)) row.push_back(c);
      }
      for (double x : quotedValues(quotedLambda(fits, stability[i]))) row.push_back(csvReal(x));
      if (withFitted) {
        for (const std::string& c : summary::bdsFields(bds[i].tested ? &bds[i].test : nullptr)) row.push_back(c);
      }
      if (!bds[i].why.empty()) {
        RunPlace bad = placeOf(folder, bds[i].run);
        bad.status = bds[i].why;
        unfinished.push_back({bds[i].run, bad});
      }
      summary::writeCsvLine(stableCsv, row);
    }
  }
  if (surrCsv) writeSurrogateRows(surrCsv, runs, fits, groups, allChoices, tests);
  if (!out.publish(why)) fail(exitFileError, why);
  printSeedTables(stdout, runs, fits, groups, choices);
  printVerdicts(stdout, runs, fits, groups, choices, stability, tests);
  printStability(stdout, fits, groups, choices, stability);
  printReversalCheck(stdout, runs, fits, checks, groups, choices, stability);
  printSurrogateTests(stdout, tests);
  if (!denoised.empty()) {
    std::string names;
    for (const std::string& s : denoised) names += (names.empty() ? "" : ", ") + s;
    std::printf("Denoised series (nr2 in the title of their runs): %s: %s from their runs.\n", names.c_str(),
                summary::denoisedUse);
  }

  if (blocks > 0) {
    std::vector<BlockRow> rows;
    for (const SeriesChoice& c : choices) {
      BlockRow b;
      b.series = c.series;
      if (c.group < 0) {
        b.why = "no network chosen";
        rows.push_back(b);
        continue;
      }
      const FitRecord& fit = fits[size_t(groups[size_t(c.group)].best)];
      const ManifestRun& r = runs[size_t(fit.run)];
      b.run = r.run;
      b.h = fit.h;
      b.report = fit.lmaxAll;
      if (fit.h == 0 || fit.nexp == 0) {
        b.why = fit.h == 0 ? "the baseline has no exponents" : "the run has no exponents";
      } else if (blocks > r.ntobs) {
        b.why = std::to_string(blocks) + " blocks of " + std::to_string(r.ntobs) + " observations";
      } else if (!readDerivatives(placeOf(folder, r.run).done + "/run.der", r.lags, r.ntobs, fit.h, deriv, why)) {
        // A derivatives file cut short or of another run: a run whose results
        // cannot all be read, listed with the others and ending with status 1.
        b.why = why;
        RunPlace bad = placeOf(folder, r.run);
        bad.status = why;
        unfinished.push_back({r.run, bad});
      } else {
        double whole = 0.0;
        blockExponents(r.lags, r.ntobs, deriv, 1, &whole);
        b.file = whole;
        b.blocks.resize(size_t(blocks));
        b.floored.resize(size_t(blocks));
        blockExponents(r.lags, r.ntobs, deriv, blocks, b.blocks.data(), b.floored.data());
      }
      rows.push_back(b);
    }
    printBlocks(stdout, blocks, rows);
  }
  printUnfinished(stdout, runs.size(), unfinished);
  return unfinished.empty() ? 0 : exitUnfinished;
}

}  // namespace

}  // namespace tarno::study

int main(int argc, char** argv) { return tarno::study::run(argc, argv); }
