// tarno-prep: makes a tarno data file with lagged inputs from a plain series
// (transformed on request) and, with --control, a control file to match.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "control_text.h"
#include "lagged_data.h"
#include "new_file.h"
#include "number_text.h"
#include "prep_fail.h"
#include "prep_options.h"
#include "series_input.h"
#include "series_transform.h"
#include "surrogate.h"
#include "surrogate_store.h"

namespace tarno::prep {

namespace {

constexpr int64_t maxObservations = 7000;  // tarno's observation capacity
constexpr int32_t maxWeights = 441;        // tarno's weight capacity
constexpr size_t nameLength = 40;          // tarno's file-name fields
constexpr size_t titleShown = 70;          // characters of the title in the report header

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// path without the extension of its last component ("run/a.dat" -> "run/a").
std::string stem(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  return (dot != std::string::npos && dot > start) ? path.substr(0, dot) : path;
}

bool hasControlCharacter(const std::string& s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Refuses a file name that tarno cannot take from a 40-character name field.
void checkName(const char* what, const std::string& name) {
  if (name.empty()) fail(exitRefused, std::string(what) + ": the name is empty");
  if (hasControlCharacter(name)) {
    fail(exitRefused, std::string(what) + " \"" + shownText(name) + "\": control characters are not allowed");
  }
  if (name.front() == ' ' || name.back() == ' ') {
    fail(exitRefused, std::string(what) + " \"" + name + "\": leading or trailing blanks are not allowed");
  }
  if (name.size() > nameLength) {
    fail(exitRefused, std::string(what) + " \"" + name + "\" has " + std::to_string(name.size()) +
                          " characters; tarno takes file names of at most 40 (use a shorter name or path)");
  }
}

// The largest hidden-unit count that tarno's weight capacity admits with nlag lags.
int32_t largestHidden(int32_t nlag) { return (maxWeights - 1) / (nlag + 2); }

ControlValues controlValues(const PrepOptions& o, int32_t ntobs) {
  ControlValues c;
  const std::string base = stem(o.dataPath);
  const std::string echo = transformEcho(o);
  c.title = o.title.empty() ? "Series " + baseName(o.seriesPath) + ", " + std::to_string(o.nlag) + " lags"
                            : o.title;
  if (o.title.empty() && c.title.size() + echo.size() > titleShown) c.title.resize(titleShown - echo.size());
  c.title += echo;
  c.datafile = o.dataPath;
  c.outfile = o.report.empty() ? base + ".out" : o.report;
  c.parfile = o.parfile.empty() ? base + ".par" : o.parfile;
  c.fitfile = o.fitfile.empty() ? base + ".fit" : o.fitfile;
  c.derfile = o.derfile.empty() ? base + ".der" : o.derfile;
  c.ntobs = ntobs;
  c.nlag = o.nlag;
  c.hmin = o.hmin;
  c.hmax = o.hmax;
  c.lesw = o.lesw;
  c.iscale = o.iscale;
  c.iseed = o.iseed;
  c.ntry = o.ntry;
  c.maxit = o.maxit;
  c.tol = o.tol;
  c.parsw = o.parsw;
  c.fitsw = o.fitsw;
  c.dersw = o.dersw;
  return c;
}

// Refuses control values that would make tarno stop or fail, and notes the
// ones that tarno reads differently from what they seem to say.
void checkControl(const PrepOptions& o, const ControlValues& c) {
  if (hasControlCharacter(c.title)) fail(exitRefused, "--title: control characters are not allowed");
  if (c.title.size() > titleShown) {
    // The title line holds the title and the echo of the transforms after it.
    const std::string echo = transformEcho(o);
    std::string why = "--title has " + std::to_string(o.title.size()) + " characters; the report header shows 70";
    if (!echo.empty()) {
      why += ", " + std::to_string(echo.size()) + " of them the transforms \"" + echo + "\": use at most " +
             std::to_string(titleShown - echo.size());
    } else {
      why += " at most";
    }
    fail(exitRefused, why);
  }
  checkName("control file", o.controlPath);
  checkName("data file", c.datafile);
  checkName("report file", c.outfile);
  checkName("parameter file", c.parfile);
  checkName("fitted-values file", c.fitfile);
  checkName("derivatives file", c.derfile);

  // Files that one run reads or creates must all have different names; the
  // result files (from the report on) must not exist when tarno runs.
  struct Named { const char* what; const std::string& name; bool used; };
  const Named files[] = {{"control file", o.controlPath, true},
                         {"data file", c.datafile, true},
                         {"report file", c.outfile, true},
                         {"parameter file", c.parfile, c.parsw == 1},
                         {"fitted-values file", c.fitfile, c.fitsw == 1},
                         {"derivatives file", c.derfile, c.dersw == 1}};
  constexpr size_t firstResult = 2;
  for (size_t i = 0; i < std::size(files); ++i) {
    if (!files[i].used) continue;
    for (size_t j = i + 1; j < std::size(files); ++j) {
      if (files[j].used && files[i].name == files[j].name) {
        fail(exitRefused, std::string("the ") + files[i].what + " and the " + files[j].what +
                              " have the same name " + files[i].name);
      }
    }
    if (i >= firstResult && nameTaken(files[i].name)) {
      note(files[i].name + " exists already: tarno never overwrites a result file and will stop until it is moved");
    }
  }

  const int64_t nw = static_cast<int64_t>(c.hmax) * (c.nlag + 1) + c.hmax + 1;
  if (nw > maxWeights) {
    fail(exitRefused, "--hmax " + std::to_string(c.hmax) + " with " + std::to_string(c.nlag) + " lags gives " +
                          std::to_string(nw) + " weights; tarno takes at most 441: use --hmax " +
                          std::to_string(largestHidden(c.nlag)) + " or less");
  }
  if (c.hmin > c.hmax) note("--hmin is above --hmax: tarno will fit no network, only the mean-only baseline");
  if (c.hmin <= c.hmax && nw > c.ntobs) {
    note("the largest network has " + std::to_string(nw) + " weights, more than the " +
         std::to_string(c.ntobs) + " observations");
  } else if (c.hmin <= c.hmax && 3 * nw > c.ntobs) {
    note("the largest network has " + std::to_string(nw) + " weights for " + std::to_string(c.ntobs) +
         " observations, fewer than 3 per weight: it can nearly interpolate the series, and tarno-summary calls it "
         "not testable");
  }
  if (c.lesw == 1 && !o.standardise) {
    note("--exponents without --standardise: the fits assume inputs near unit scale (their logistic units "
         "saturate on large values, and the exponents come out wrong without a warning); give --standardise "
         "unless the series is on that scale already");
  }
  if (c.lesw == 1 && c.iscale != 0) {
    note("tarno never scales the inputs when it estimates exponents: the scaling line is read as 0");
  }
  if (c.ntry != 50) note("the tries line is only shown: tarno always makes 50 random tries");
}

// How to start tarno from here: "tarno" when it is on PATH, else the path of
// the tarno beside this program or one folder up (a build folder), else "tarno".
std::string tarnoCommand() {
  const auto executable = [](const std::string& p) { return access(p.c_str(), X_OK) == 0; };
  const char* path = std::getenv("PATH");
  for (std::string rest = path ? path : ""; !rest.empty();) {
    const size_t colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    if (!dir.empty() && executable(dir + "/tarno")) return "tarno";
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    const std::string here(self, size_t(n));
    const std::string dir = here.substr(0, here.rfind('/'));
    for (const std::string& p : {dir + "/tarno", dir.substr(0, dir.rfind('/')) + "/tarno"}) {
      if (executable(p)) return p;
    }
  }
  return "tarno";
}

int run(int argc, char** argv) {
  const PrepOptions o = parsePrepOptions(argc, argv);
  PreparedSeries series = prepareSeries(o, readSeries(o));
  const std::vector<double>& x = series.x;

  // The first `lead` values only feed lags: nlag of them, or the --common-sample count.
  const int32_t lead = o.commonSample > 0 ? o.commonSample : o.nlag;
  const std::string leadWords =
      o.commonSample > 0 ? "--common-sample " + std::to_string(lead) : std::to_string(lead) + " lag(s)";
  const int64_t kept = static_cast<int64_t>(x.size());
  const int64_t ntobs = kept - lead;
  if (ntobs < 1) {
    fail(exitRefused, "too few values: " + o.seriesPath + " gives " + std::to_string(kept) + " value(s)" +
                          (o.diff ? " after --diff" : "") + "; with " + leadWords + " the first " +
                          std::to_string(lead) + " only feed lags, so at least " + std::to_string(lead + 1) +
                          " are needed");
  }
  if (ntobs > maxObservations) {
    // --last counts values after --diff; a cut of the file itself needs the one value before.
    const std::string keep = std::to_string(maxObservations + lead);
    const std::string cut = std::to_string(maxObservations + lead + (o.diff ? 1 : 0));
    fail(exitRefused, o.seriesPath + " gives " + std::to_string(ntobs) + " observations with " + leadWords +
                          "; tarno takes at most 7000. Keep the last " + keep + " values with --last " + keep +
                          " (or cut the series first, e.g. tail -n " + cut + ")");
  }

  // Every refusal comes before the first file is written.
  ControlValues c;
  const bool withControl = !o.controlPath.empty();
  if (withControl) {
    c = controlValues(o, static_cast<int32_t>(ntobs));
    checkControl(o, c);
  }
  for (const std::string* out : {&o.dataPath, &o.controlPath}) {
    if (!out->empty() && nameTaken(*out)) fail(exitFileError, *out + " already exists; it is left untouched");
  }

  denoiseSeries(o, series);
  standardiseSeries(o, series);
  reverseSeries(o, series);
  // A store this call made, removed again if a later file cannot be written.
  std::string storeMade;
  if (o.surrogateSeed > 0) {
    // Made once per store: a later run reads it back, checked.
    Surrogate s;
    std::string why;
    if (o.surrogateStore.empty() || !nameTaken(o.surrogateStore)) {
      s = makeSurrogate(o.surrogateKind, x, o.surrogateSeed);
      if (!o.surrogateStore.empty()) {
        if (!writeNewFile(o.surrogateStore, surrogateStoreText(s, o.surrogateSeed, o.surrogateKind), why)) {
          fail(exitFileError, why);
        }
        storeMade = o.surrogateStore;
      }
    } else if (!readSurrogateStore(o.surrogateStore, x, o.surrogateSeed, o.surrogateKind, s, why)) {
      fail(exitRefused, why);
    }
    series.x = std::move(s.x);
    std::printf("tarno-prep: surrogate %lld%s: the %lld values kept, rearranged; %d adjustment(s) in %d round(s), "
                "the result's round %s; %.2f %% of the periodogram's power in other bands of %zu than the series'\n",
                static_cast<long long>(o.surrogateSeed),
                o.surrogateKind == SurrogateKind::Gaussian ? " (gaussian: of the normal scores)" : "",
                static_cast<long long>(kept), s.iterations, s.rounds,
                s.fixedPoint ? "ending where the order stopped changing" : "at its cap", 100.0 * s.bandDeviation,
                surrogateBand);
    if (s.endJump > endJumpNoted) {
      char share[32];
      std::snprintf(share, sizeof share, "%.1f", 100.0 * s.endJump);
      note(std::string("the last and the first value kept differ by ") + share +
           " % of the sum of squares: the periodogram sees that jump, so the surrogates' linear correlations are "
           "weaker than the series' (and their largest exponents lower); keep a span whose ends match (--last)");
    }
  }

  std::string message;
  const size_t firstTarget = static_cast<size_t>(lead);
  const std::string storeRemoved = storeMade.empty() ? "" : " (" + storeMade + " removed again)";
  if (!writeNewFile(o.dataPath, laggedDataText(x, firstTarget, o.nlag, series.offset), message)) {
    if (!storeMade.empty()) std::remove(storeMade.c_str());
    fail(exitFileError, message + storeRemoved);
  }
  const std::string sample =
      transformEcho(o) + (o.commonSample > 0 ? ", as with " + std::to_string(lead) + " lags" : "");
  std::printf("tarno-prep: wrote %s: %lld observations with %d lag(s), targets %zu..%zu of %s%s\n",
              o.dataPath.c_str(), static_cast<long long>(ntobs), o.nlag, firstTarget + 1 + series.offset,
              x.size() + series.offset, o.seriesPath.c_str(), sample.c_str());
  if (withControl) {
    if (!writeNewFile(o.controlPath, controlText(c), message)) {
      std::remove(o.dataPath.c_str());
      if (!storeMade.empty()) std::remove(storeMade.c_str());
      fail(exitFileError, message + " (" + o.dataPath + " removed again)" + storeRemoved);
    }
    std::printf("tarno-prep: wrote %s; run it with: %s %s\n", o.controlPath.c_str(), tarnoCommand().c_str(),
                o.controlPath.c_str());
  }
  return 0;
}

}  // namespace

}  // namespace tarno::prep

// Whatever the input, a message and status 1 rather than an abort.
int main(int argc, char** argv) {
  try {
    return tarno::prep::run(argc, argv);
  } catch (const std::exception& e) {
    tarno::prep::fail(tarno::prep::exitRefused, std::string("cannot prepare the series: ") + e.what());
  }
}
