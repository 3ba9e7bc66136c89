// The manifest of a study (manifest.csv, written by tarno-study init): one
// line per run with the run's name, its series and its settings.
#include "study_manifest.h"

#include <charconv>
#include <fstream>
#include <set>

namespace tarno::study {

const char* const manifestColumns[12] = {"run", "series", "lags", "seed", "hmin", "hmax",
                                         "exponents", "ntobs", "first", "last", "prep_options", "source"};
const char* const surrogateColumns[2] = {"original", "surrogate_seed"};

bool splitCsv(const std::string& line, std::vector<std::string>& fields) {
  fields.clear();
  size_t i = 0;
  while (true) {
    std::string field;
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (true) {
        if (i >= line.size()) return false;
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      if (i < line.size() && line[i] != ',') return false;
    } else {
      while (i < line.size() && line[i] != ',') {
        if (line[i] == '"') return false;
        field += line[i++];
      }
    }
    fields.push_back(field);
    if (i >= line.size()) return true;
    ++i;  // the comma
  }
}

namespace {

template <typename T>
bool number(const std::string& s, T lo, T hi, T& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty() && v >= lo && v <= hi;
}

}  // namespace

bool readManifest(const std::string& path, std::vector<ManifestRun>& runs, std::string& why) {
  runs.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot read " + path;
    return false;
  }
  std::string line;
  std::vector<std::string> f;
  std::set<std::string> names;
  long lineno = 0;
  size_t columns = std::size(manifestColumns);
  const auto bad = [&](const std::string& what) {
    why = path + ", line " + std::to_string(lineno) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('\0') != std::string::npos) return bad("a NUL byte: this is not a manifest");
    if (!splitCsv(line, f)) return bad("a quoted field is not closed");
    if (lineno == 1 && f.size() == std::size(manifestColumns) + std::size(surrogateColumns)) {
      columns = f.size();
    }
    if (f.size() != columns) {
      return bad(std::to_string(f.size()) + " fields where a manifest line has " + std::to_string(columns));
    }
    if (lineno == 1) {
      for (size_t i = 0; i < f.size(); ++i) {
        const size_t n = std::size(manifestColumns);
        const char* want = i < n ? manifestColumns[i] : surrogateColumns[i - n];
        if (f[i] != want) {
          return bad("column " + std::to_string(i + 1) + " is \"" + f[i] + "\" where the manifest has \"" + want +
                     "\"");
        }
      }
      continue;
    }
    ManifestRun r;
    r.run = f[0];
    r.series = f[1];
    int32_t exps = 0;
    if (r.run.empty() || r.run.find('/') != std::string::npos || r.run[0] == '.') {
      return bad("\"" + r.run + "\" is not a run name");
    }
    if (!number(f[2], 1, 20, r.lags)) return bad("lags \"" + f[2] + "\" is not a number of 1..20");
    if (!number(f[3], 1, 2147483646, r.seed)) return bad("seed \"" + f[3] + "\" is not a seed");
    if (!number(f[4], 0, 441, r.hmin) || !number(f[5], 0, 441, r.hmax)) {
      return bad("hidden units \"" + f[4] + "\", \"" + f[5] + "\" are not counts");
    }
    if (!number(f[6], 0, 1, exps)) return bad("exponents \"" + f[6] + "\" is not 0 or 1");
    r.exponents = exps == 1;
    if (!number(f[7], 1, 7000, r.ntobs)) return bad("ntobs \"" + f[7] + "\" is not a number of 1..7000");
    if (!number(f[8], int64_t{0}, INT64_MAX, r.first) || !number(f[9], r.first, INT64_MAX, r.last)) {
      return bad("first and last targets \"" + f[8] + "\", \"" + f[9] + "\" are not indices");
    }
    r.prepOptions = f[10];
    r.source = f[11];
    if (columns > std::size(manifestColumns) && !(f[12].empty() && f[13].empty())) {
      r.original = f[12];
      if (r.original.empty() || !number(f[13], 1, 2147483646, r.surrogateSeed)) {
        return bad("surrogate \"" + f[12] + "\", \"" + f[13] + "\" is not a series and a seed");
      }
      if (r.original == r.series) return bad("the surrogate " + r.series + " is named as its own original");
    }
    r.line = lineno;
    if (!names.insert(r.run).second) return bad("the run " + r.run + " is listed twice");
    runs.push_back(r);
  }
  if (lineno == 0) {
    why = path + " is empty";
    return false;
  }
  // A surrogate's original is a series of the study, not a surrogate itself.
  std::set<std::string> originals;
  for (const ManifestRun& r : runs) {
    if (r.original.empty()) originals.insert(r.series);
  }
  for (const ManifestRun& r : runs) {
    if (!r.original.empty() && originals.count(r.original) == 0) {
      lineno = r.line;
      return bad("the surrogate " + r.series + " is of " + r.original + ", which is not a series of the study");
    }
  }
  return true;
}

}  // namespace tarno::study
