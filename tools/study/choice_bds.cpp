// The BDS test of the residuals of each series' SIC choice in a study made
// with fitted-values files: read from the chosen run's run.fit.
#include "choice_bds.h"

#include <unistd.h>

#include "fitted_file.h"
#include "study_runs.h"

namespace tarno::study {

ChoiceBds choiceBds(const std::string& folder, const std::vector<ManifestRun>& runs,
                    const std::vector<FitRecord>& fits, const std::vector<SeedGroup>& groups, const SeriesChoice& c) {
  ChoiceBds out;
  if (c.group < 0) return out;
  const FitRecord& fit = fits[size_t(groups[size_t(c.group)].best)];
  const ManifestRun& r = runs[size_t(fit.run)];
  out.run = r.run;
  const std::string path = placeOf(folder, r.run).done + "/run.fit";
  if (access(path.c_str(), F_OK) != 0) return out;
  std::vector<summary::FittedBlock> blocks;
  std::vector<double> e;
  if (!summary::readFitted(path, blocks, out.why) ||
      !summary::residualsOf(blocks, fit.h, r.ntobs, path, e, out.why)) {
    return out;
  }
  out.tested = true;
  out.test = summary::bdsTest(e);
  return out;
}

}  // namespace tarno::study
