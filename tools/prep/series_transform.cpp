// The transforms of a series before it is lagged, always in this order: the
// logarithm or the square root, the first differences, the noise reduction,
// the standardisation.
#include "series_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "noise_reduction.h"
#include "number_text.h"
#include "prep_fail.h"

namespace tarno::prep {

namespace {

// The smallest standard deviation, relative to the largest magnitude of the
// values, that --standardise divides by.
constexpr double spreadFloor = 1e-10;

// The guard of the noise reduction, and the level below which it does nothing.
constexpr double noiseLimit = 0.2;   // noise level / sd
constexpr double rhoLimit = 0.5;     // local-linear / global linear noise level
constexpr double noEffect = 0.001;   // noise level / sd
constexpr int32_t reductionPasses = 2;

// The largest magnitude of a value that tarno reads from a data file.
constexpr double tarnoLimit = 1.0e18;

[[noreturn]] void refuseValue(const PrepOptions& o, long line, const std::string& what) {
  fail(exitRefused, o.seriesPath + ", line " + std::to_string(line) + ": " + what);
}

}  // namespace

PreparedSeries prepareSeries(const PrepOptions& o, SeriesValues read) {
  const size_t n = read.values.size();
  if (o.diff && n < 2) {
    fail(exitRefused, "--diff of " + o.seriesPath + ": differences need at least 2 values, the file gives " +
                          (n == 0 ? std::string("none") : "1 (line " + std::to_string(read.lines[0]) + ")"));
  }
  // The values read that the kept values are made from.
  const size_t wanted = o.keepLast > 0 ? static_cast<size_t>(o.keepLast) + (o.diff ? 1 : 0) : n;
  const size_t start = n > wanted ? n - wanted : 0;
  PreparedSeries p;
  p.x.assign(read.values.begin() + static_cast<std::ptrdiff_t>(start), read.values.end());
  p.lines.assign(read.lines.begin() + static_cast<std::ptrdiff_t>(start), read.lines.end());
  p.offset = start;

  for (size_t k = 0; k < p.x.size(); ++k) {
    const double v = p.x[k];
    if (o.log) {
      if (!(v > 0.0)) {
        refuseValue(o, p.lines[k], "--log of " + shortestText(v) + ": only a positive value has a logarithm");
      }
      p.x[k] = std::log(v);
    } else if (o.sqrt) {
      if (v < 0.0) {
        refuseValue(o, p.lines[k], "--sqrt of " + shortestText(v) + ": a negative value has no square root");
      }
      p.x[k] = std::sqrt(v);
    }
  }
  if (o.diff) {
    for (size_t k = 0; k + 1 < p.x.size(); ++k) {
      const double d = p.x[k + 1] - p.x[k];
      if (!std::isfinite(d)) {
        fail(exitRefused, o.seriesPath + ", lines " + std::to_string(p.lines[k]) + " and " +
                              std::to_string(p.lines[k + 1]) + ": --diff: the difference " +
                              shortestText(p.x[k + 1]) + " - (" + shortestText(p.x[k]) + ") is out of range");
      }
      p.x[k] = d;
    }
    p.x.pop_back();
    p.lines.erase(p.lines.begin());
    p.offset += 1;
  }
  for (size_t k = 0; k < p.x.size(); ++k) {
    if (std::fabs(p.x[k]) > tarnoLimit) {
      const bool changed = o.log || o.sqrt || o.diff;
      refuseValue(o, p.lines[k], "the value " + shortestText(p.x[k]) + (changed ? " (after the transforms)" : "") +
                                     " is beyond 1e18 in magnitude, the largest that tarno reads (rescale the series)");
    }
  }
  return p;
}

void denoiseSeries(const PrepOptions& o, PreparedSeries& p) {
  if (!o.denoise) return;
  const size_t n = p.x.size();
  const std::string values = std::to_string(n) + (o.diff ? " differences" : " values");
  if (n < minValues) {
    fail(exitRefused, "--denoise of " + o.seriesPath + ": the " + values + " kept are too few; the noise level " +
                          "needs at least " + std::to_string(minValues));
  }
  const NoiseLevel level = noiseLevel(p.x);
  if (!(level.sd > 0.0)) {
    fail(exitRefused, "--denoise of " + o.seriesPath + ": the " + values + " kept are all equal: no noise to reduce");
  }
  // The guard's rho at the series' own time scale: an oversampled flow is
  // smooth from one value to the next, so that a linear interpolation does
  // nearly as well as a local one there, and not at the scale of its turns.
  // The noise level, and the reduction's windows, are those of neighbouring
  // values (windows of spaced values correct a flow less).
  const int32_t spacing = timeScale(p.x);
  const double rho = spacing > 1 ? noiseLevel(p.x, spacing).rho : level.rho;
  const double share = level.sigma / level.sd;
  std::printf("tarno-prep: --denoise: noise level %.4g (%.2f %% of the sd %.4g), rho %.3f", level.sigma,
              100.0 * share, level.sd, rho);
  if (spacing > 1) std::printf(" at a spacing of %d values, where the autocorrelation falls below 1/2", spacing);
  std::printf("\n");
  if (share > noiseLimit || rho > rhoLimit) {
    char why[256];
    std::snprintf(why, sizeof why,
                  "--denoise refused for %s: noise level %.1f %% of the sd (limit %.0f %%), rho %.3f (limit %.1f): "
                  "the series does not look like a low-dimensional deterministic signal plus measurement noise; "
                  "no file written",
                  o.seriesPath.c_str(), 100.0 * share, 100.0 * noiseLimit, rho, rhoLimit);
    fail(exitRefused, why);
  }
  if (share < noEffect) {
    std::printf("tarno-prep: --denoise: no effect: the noise level is below 0.1 %% of the sd; the series is left "
                "as it is\n");
    return;
  }
  // With a common sample every lag count of the comparison gets the same series.
  const int32_t m = reductionWindow(o.commonSample > o.nlag ? o.commonSample : o.nlag);
  std::vector<double> next(n);
  double sigma = level.sigma;
  for (int32_t pass = 1; pass <= reductionPasses; ++pass) {
    if (pass > 1) sigma = noiseLevel(p.x).sigma;
    const double eps = 2.0 * sigma;
    const double neighboured = reductionPass(p.x, m, eps, next);
    double squares = 0.0;
    for (size_t k = 0; k < n; ++k) squares += (next[k] - p.x[k]) * (next[k] - p.x[k]);
    std::printf("tarno-prep: --denoise pass %d: windows of %d, eps %.4g, correction %.3f %% of the sd (rms), "
                "%.1f %% of the values had a neighbour other than themselves\n",
                pass, m, eps, 100.0 * std::sqrt(squares / double(n)) / level.sd, 100.0 * neighboured);
    p.x.swap(next);
  }
}

void standardiseSeries(const PrepOptions& o, PreparedSeries& p) {
  if (!o.standardise || p.x.empty()) return;
  const size_t n = p.x.size();
  bool allEqual = true;
  double largest = 0.0;
  for (double v : p.x) {
    allEqual = allEqual && v == p.x[0];
    largest = std::fmax(largest, std::fabs(v));
  }
  // The values are first divided by a power of two above their largest
  // magnitude, so that neither the sum nor the squares can overflow. The
  // division is exact (only a value some 1e300 times smaller than the largest
  // could lose digits), so the standardised values are those of the plain
  // two-pass formulas: the mean, then the mean square of the deviations.
  int exponent = 0;
  std::frexp(largest, &exponent);
  double sum = 0.0;
  for (double& v : p.x) {
    v = std::ldexp(v, -exponent);
    sum += v;
  }
  const double mean = sum / static_cast<double>(n);
  double squares = 0.0;
  for (double v : p.x) squares += (v - mean) * (v - mean);
  const double sd = std::sqrt(squares / static_cast<double>(n));
  // A spread this small relative to the values is rounding, not signal (the
  // log differences of an exactly geometric series, for instance): dividing by
  // it would blow the rounding up into a series of its own.
  const double scaledLargest = std::ldexp(largest, -exponent);
  if (allEqual || !(sd > spreadFloor * scaledLargest)) {
    const std::string kept = std::to_string(n) + (o.diff ? " differences" : " values") + " kept (lines " +
                             std::to_string(p.lines.front()) + ".." + std::to_string(p.lines.back()) + ")";
    fail(exitRefused, "--standardise of " + o.seriesPath + ": the " + kept +
                          (allEqual ? " are all " + shortestText(std::ldexp(p.x[0], exponent))
                                    : " differ only by rounding (their standard deviation is below 1e-10 times "
                                      "their largest magnitude)") +
                          ": a constant series has no spread to divide by");
  }
  for (double& v : p.x) v = (v - mean) / sd;
}

void reverseSeries(const PrepOptions& o, PreparedSeries& p) {
  if (!o.reverse) return;
  std::reverse(p.x.begin(), p.x.end());
  std::reverse(p.lines.begin(), p.lines.end());
  p.offset = 0;
}

std::string transformEcho(const PrepOptions& o) {
  std::string words;
  if (o.log) words += " log";
  if (o.sqrt) words += " sqrt";
  if (o.diff) words += " diff";
  if (o.denoise) words += " nr2";
  if (o.standardise) words += " std";
  if (o.reverse) words += " rev";
  if (o.surrogateSeed > 0) words += " surrogate " + std::to_string(o.surrogateSeed);
  if (o.surrogateSeed > 0 && o.surrogateKind == SurrogateKind::Gaussian) words += " gaussian";
  return words.empty() ? "" : " [" + words.substr(1) + "]";
}

}  // namespace tarno::prep
