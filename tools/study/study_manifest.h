// The manifest of a study (manifest.csv, written by tarno-study init): one
// line per run with the run's name, its series and its settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarno::study {

// One run of the study, as its manifest line gives it.
struct ManifestRun {
  std::string run;      // the run's name: its folder under runs/
  std::string series;   // the series' name
  int32_t lags = 0;
  int32_t seed = 0;
  int32_t hmin = 0;
  int32_t hmax = 0;
  bool exponents = false;
  int32_t ntobs = 0;    // observations of the data file
  int64_t first = 0;    // index of its first and last target in the series
  int64_t last = 0;
  std::string prepOptions;  // the tarno-prep options of every run (transforms, column)
  std::string source;   // the series file
  std::string original; // a surrogate's series: the series it was made of; empty for a series itself
  int32_t surrogateSeed = 0;  // a surrogate's seed (tarno-prep --surrogate); 0 for a series itself
  long line = 0;        // 1-based line of the manifest
};

// The column names of the manifest's first line, in order; a study with
// surrogates has the two surrogate columns after them.
extern const char* const manifestColumns[12];
extern const char* const surrogateColumns[2];

// Splits one CSV line into fields: a field in double quotes may hold commas
// and doubled quotes. Returns false when a quoted field is not closed or a
// quote stands inside an unquoted field.
bool splitCsv(const std::string& line, std::vector<std::string>& fields);

// Reads the manifest at path. Returns false with why (naming the file and the
// line) when it cannot be read, its header differs, a line has another number
// of fields, a count is not a number in its range, a run name repeats, or a
// surrogate's original is not a series of the manifest.
bool readManifest(const std::string& path, std::vector<ManifestRun>& runs, std::string& why);

}  // namespace tarno::study
