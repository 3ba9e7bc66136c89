// The time-reversal check of a study made with --reversal: an exponent of a
// series' fit is the system's when the reversed series' fit has it changed in sign.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "report_table.h"
#include "seed_summary.h"
#include "stability.h"
#include "study_manifest.h"

namespace tarno::study {

// The reversed series of series NAME is NAME~rev, every run of it made with
// tarno-prep --reverse. Returns the name of the series that series is the
// reversal of, or "" when it is none.
std::string reversalOf(const std::vector<ManifestRun>& runs, const std::string& series);

// How far apart, in joint Newey/West errors, an exponent and a reversed one
// changed in sign may lie and still match: |lf + lr| <= 2 sqrt(sef^2 + ser^2).
inline constexpr double matchErrors = 2.0;

// The one-to-one matching of forward exponents fwd with reversed ones rev:
// of every pair (i, j) within matchErrors, the closest first (smallest
// |lf + lr|; of equal ones the smaller i, then j), each exponent in at most
// one pair. Returns per forward exponent the index of its reversed partner,
// -1 when it has none (not confirmed). An exponent or error that is not a
// number matches nothing.
std::vector<int32_t> matchReversed(const std::vector<summary::Exponent>& fwd,
                                   const std::vector<summary::Exponent>& rev);

// The check of one fit of a series with a reversal.
struct ReversalCheck {
  int32_t reference = -1;        // the reversed fit it is checked against (index into fits); -1: not checked
  std::vector<int32_t> partner;  // per exponent, the reversed exponent matched; -1: not confirmed
};

// Applies the check to every fit (h > 0 with exponents) of every series that
// has a reversal: its reference is the reversed series' fit of smallest SIC
// over every seed and network at the same lag count (among those with
// exponents that carry a test). The fit's test then becomes that of its
// largest confirmed exponent (seNW its error); with none confirmed the fit
// is not testable (untestable says so), unless none of its exponents is
// above 0: the largest of all, which bounds the system's from above, then
// keeps its test (no chaos or undecided, never chaos). A fit whose series' reversal has no
// such fit at its lag count is not testable either. Returns the checks, one per fit.
std::vector<ReversalCheck> applyReversalCheck(const std::vector<ManifestRun>& runs, std::vector<FitRecord>& fits);

// Per series with a reversal: the reversed references at each lag count, and
// each seed's own choice (stability) and the best-of-seeds choice with every
// exponent confirmed or not, its quoted lambda_max, and a line naming an
// unconfirmed exponent above it.
void printReversalCheck(FILE* out, const std::vector<ManifestRun>& runs, const std::vector<FitRecord>& fits,
                        const std::vector<ReversalCheck>& checks, const std::vector<SeedGroup>& groups,
                        const std::vector<SeriesChoice>& choices, const std::vector<Stability>& stability);

}  // namespace tarno::study
