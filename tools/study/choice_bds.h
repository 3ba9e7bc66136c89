// The BDS test of the residuals of each series' SIC choice in a study made
// with fitted-values files: read from the chosen run's run.fit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bds_test.h"
#include "seed_summary.h"
#include "study_manifest.h"

namespace tarno::study {

// The test of one choice.
struct ChoiceBds {
  bool tested = false;        // the choice has a network (or the baseline) whose residuals were read
  summary::BdsTest test;
  std::string run;            // the chosen run
  std::string why;            // why a chosen run's fitted-values file could not be read (a problem of the run)
};

// The test of the residuals of choice c (its group's best seed, the network
// or the baseline chosen), from runs/RUN/done/run.fit of that run under the
// study folder: not tested, with why empty, when the choice has no group or
// the run has no fitted-values file; with why when the file cannot be read
// or does not hold the chosen model's residuals over the run's observations.
ChoiceBds choiceBds(const std::string& folder, const std::vector<ManifestRun>& runs,
                    const std::vector<FitRecord>& fits, const std::vector<SeedGroup>& groups, const SeriesChoice& c);

}  // namespace tarno::study
