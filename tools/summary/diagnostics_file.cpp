// Reading the solver diagnostics file back: the header line, then ten
// comma-separated values per line, numbers read by the free-layout reader.
#include "diagnostics_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "records/free_value.h"

namespace tarno::summary {

namespace {

constexpr size_t linecap = 1024;
constexpr size_t solverCols = 10;  // the columns up to seconds
constexpr size_t qualityCols = 13;

// The fields of a line split at its commas.
std::vector<std::string> splitCommas(const std::string& line) {
  std::vector<std::string> f;
  size_t a = 0;
  for (;;) {
    const size_t b = line.find(',', a);
    f.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
    if (b == std::string::npos) return f;
    a = b + 1;
  }
}

bool isStopWord(const std::string& s) {
  for (const char* w : stopWords)
    if (s == w) return true;
  return false;
}

// The quality columns 11..13 of a line: ntobs, then the flat observations and
// the floored terms per exponent (each at most ntobs), or NA twice.
bool readQuality(const std::vector<std::string>& f, FitDiagnostics& d) {
  d.quality = true;
  if (parseInt(f[10].data(), f[10].size(), &d.ntobs) != ValueFault::None || d.ntobs < 1) return false;
  if (f[11] == "NA" && f[12] == "NA") return true;
  d.measured = true;
  if (parseInt(f[11].data(), f[11].size(), &d.flatObs) != ValueFault::None || d.flatObs < 0 || d.flatObs > d.ntobs) {
    return false;
  }
  size_t a = 0;
  for (;;) {
    const size_t b = f[12].find(';', a);
    const std::string c = f[12].substr(a, b == std::string::npos ? std::string::npos : b - a);
    int32_t n = 0;
    if (parseInt(c.data(), c.size(), &n) != ValueFault::None || n < 0 || n > d.ntobs) return false;
    d.floored.push_back(n);
    if (b == std::string::npos) return true;
    a = b + 1;
  }
}

}  // namespace

bool stoppedAtLimit(const std::string& stop) { return stop == "maxiter" || stop == "maxfcn" || stop == "maxjac"; }

bool readDiagnostics(const std::string& path, std::vector<FitDiagnostics>& rows, std::string& why) {
  rows.clear();
  why.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = path + ": cannot be opened: " + std::strerror(errno);
    return false;
  }
  std::string line;
  long lineno = 0;
  size_t ncols = qualityCols;
  auto fail = [&](const std::string& what) {
    why = path + ": line " + std::to_string(lineno) + ": " + what;
    return false;
  };
  // One line at a time, at most linecap characters and a carriage return.
  auto nextLine = [&]() {
    line.clear();
    int c;
    while ((c = in.get()) != std::char_traits<char>::eof() && c != '\n') {
      if (line.size() > linecap) return true;
      line.push_back(char(c));
    }
    return c != std::char_traits<char>::eof() || !line.empty();
  };
  while (nextLine()) {
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > linecap) return fail("is longer than 1024 characters: not a tarno diagnostics file");
    if (line.find('\0') != std::string::npos) return fail("holds a NUL byte: not a text file");
    if (lineno == 1) {
      if (line == diagnosticsHeaderSolver) {
        ncols = solverCols;
      } else if (line != diagnosticsHeader) {
        return fail("is not the header of a tarno diagnostics file");
      }
      continue;
    }
    std::vector<std::string> f = splitCommas(line);
    if (f.size() != ncols)
      return fail("holds " + std::to_string(f.size()) + " values where a diagnostics line holds " + std::to_string(ncols));
    FitDiagnostics d;
    d.line = lineno;
    int32_t* ints[5] = {&d.h, &d.nw, &d.iterations, &d.nfev, &d.njev};
    for (size_t k = 0; k < 5; ++k)
      if (parseInt(f[k].data(), f[k].size(), ints[k]) != ValueFault::None)
        return fail("\"" + f[k] + "\" is not an integer (column " + std::to_string(k + 1) + ")");
    if (!isStopWord(f[5])) return fail("\"" + f[5] + "\" is not a stopping test");
    d.stop = f[5];
    double* reals[4] = {&d.gradient, &d.mseStart, &d.mseFit, &d.seconds};
    for (size_t k = 0; k < 4; ++k) {
      std::string& s = f[6 + k];
      if (k < 3 && s == "NA") {
        *reals[k] = std::nan("");
        continue;
      }
      if (parseReal(s.data(), s.size(), reals[k]) != ValueFault::None)
        return fail("\"" + s + "\" is not a finite number (column " + std::to_string(7 + k) + ")");
    }
    if (ncols == qualityCols && !readQuality(f, d)) {
      return fail("\"" + f[10] + "," + f[11] + "," + f[12] +
                  "\" are not the observations, flat observations and floored terms of a network");
    }
    rows.push_back(d);
  }
  if (in.bad()) {
    why = path + ": cannot be read: " + std::strerror(errno ? errno : EIO);
    return false;
  }
  if (lineno == 0) {
    why = path + ": is empty: not a tarno diagnostics file";
    return false;
  }
  return true;
}

}  // namespace tarno::summary
