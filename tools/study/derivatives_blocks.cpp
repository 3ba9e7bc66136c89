// The largest Lyapunov exponent over non-overlapping blocks of a network's
// derivatives, read back from the run's derivatives file.
#include "derivatives_blocks.h"

#include <string>

#include "core/capacity.h"
#include "lyapunov/exponent_estimate.h"
#include "network/net_report.h"
#include "records/layout.h"
#include "records/record_reader.h"
#include "records/record_scan.h"

namespace tarno::study {

namespace {

// The per-observation terms of one estimate, and one record's targets.
double lterm[maxobs * maxlag];
double skipped[maxlag];
FreeTarget targets[1 + maxlag];

// The derivatives file's header of one network, under tarno's own layout.
const Layout& headerLayout() {
  static const Layout layout(derivativesHeadLayout);
  return layout;
}

// Whether the first field of a header holds tarno's text, right-justified in its width.
bool isHeadText(const ScannedField& f) {
  const std::string text = derivativesHeadText;
  return f.len == f.width && size_t(f.width) >= text.size() &&
         std::string(f.text, size_t(f.len)) == std::string(size_t(f.width) - text.size(), ' ') + text;
}

// The integer of a scanned field, or -1.
int32_t fieldInt(const ScannedField& f) {
  double v = 0.0;
  if (readEdited(f.text, static_cast<size_t>(f.len), &v) != EditedKind::Number) return -1;
  return static_cast<int32_t>(v);
}

}  // namespace

bool readDerivatives(const std::string& path, int32_t nlag, int32_t ntobs, int32_t h, double* deriv,
                     std::string& why) {
  constexpr int32_t linelen = 200;
  char line[linelen + 1];
  line[linelen] = '\0';  // the text read is blank-padded, not terminated
  RecordReader in;
  in.open(path.c_str(), static_cast<int32_t>(path.size()));
  int32_t t = 0;
  targets[0] = FreeTarget(&t);
  while (in.readText(line, linelen) == ReadStatus::Ok) {
    int32_t n = linelen;
    while (n > 0 && line[n - 1] == ' ') --n;
    if (n == 0) continue;  // the empty record before each header
    ScannedField f[5];
    if (scanRecord(headerLayout(), line, static_cast<size_t>(n), f, 5) != 5 ||
        !isHeadText(f[0])) {
      why = path + ": \"" + std::string(line, static_cast<size_t>(n)) + "\" is not a derivatives header";
      return false;
    }
    const int32_t nv = fieldInt(f[1]), nq = fieldInt(f[3]);
    if (nv != nlag + 1) {
      why = path + ": a block for " + std::to_string(nv - 1) + " lagged inputs where the run has " +
            std::to_string(nlag);
      return false;
    }
    // The block's records: into deriv for network h, into a scratch row otherwise.
    for (int32_t i = 0; i < ntobs; ++i) {
      for (int32_t m = 0; m < nlag; ++m) {
        targets[1 + m] = FreeTarget(nq == h ? &deriv[i + m * maxobs] : &skipped[m]);
      }
      if (in.readFree(targets, 1 + nlag) == ReadStatus::End) {
        why = path + " ends inside the block of " + std::to_string(nq) + " hidden units, before observation " +
              std::to_string(i + 1);
        return false;
      }
      if (t != i + 1) {
        why = path + ": observation " + std::to_string(t) + " where " + std::to_string(i + 1) +
              " comes next in the block of " + std::to_string(nq) + " hidden units";
        return false;
      }
    }
    if (nq == h) return true;
  }
  why = path + " holds no derivatives of the network with " + std::to_string(h) + " hidden units";
  return false;
}

void blockExponents(int32_t nlag, int32_t ntobs, const double* deriv, int32_t k, double* lmax, double* floored) {
  double lambda[maxlag];
  for (int32_t b = 0; b < k; ++b) {
    const int32_t start = static_cast<int32_t>(int64_t{b} * ntobs / k);
    const int32_t end = static_cast<int32_t>(int64_t{b + 1} * ntobs / k);
    estimateExponents(nlag, end - start, deriv + start, maxobs, lambda, lterm);
    int32_t imax = 0;
    for (int32_t i = 1; i < nlag; ++i) {
      if (lambda[i] > lambda[imax]) imax = i;
    }
    lmax[b] = lambda[imax];
    if (floored) floored[b] = double(flooredTerms(end - start, lterm + imax * maxobs)) / (end - start);
  }
}

}  // namespace tarno::study
