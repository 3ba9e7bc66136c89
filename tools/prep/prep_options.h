// The command line of tarno-prep: which series to read, how to lag it, and the
// values of the control file it may write beside the data file.
#pragma once

#include <cstdint>
#include <string>

#include "surrogate.h"

namespace tarno::prep {

// How the values of one line are separated when a column is chosen.
enum class Separator { Comma, Semicolon, Tab, Blanks };

struct PrepOptions {
  std::string seriesPath;   // the raw series
  std::string dataPath;     // the data file to create
  std::string controlPath;  // the control file to create; empty: none

  int32_t nlag = 0;         // lagged inputs per observation
  std::string column;       // column by header name or 1-based position; empty: one value per line
  bool header = false;      // the first line (not empty, not a comment) names the columns
  Separator sep = Separator::Comma;
  int64_t keepLast = 0;     // keep only the last keepLast values; 0: all
  int32_t commonSample = 0; // the first target as with this many lags (>= nlag); 0: as with nlag

  // Transforms of the series, applied in this order: log or sqrt, diff, denoise, standardise.
  bool log = false;         // natural logarithm of every value
  bool sqrt = false;        // square root of every value
  bool diff = false;        // first differences x(t) - x(t-1)
  bool denoise = false;     // two passes of the guarded nonlinear noise reduction
  bool standardise = false; // (x - mean) / sd over the values kept
  int64_t surrogateSeed = 0; // > 0: write the surrogate of this seed of the series so prepared
  SurrogateKind surrogateKind = SurrogateKind::Iaaft;  // its kind
  std::string surrogateStore; // the file the surrogate is read from when it exists, else written to; empty: none
  bool reverse = false;     // the series so prepared read backwards (last value first)

  // Control-file values.
  std::string title;        // empty: made from the series file name
  std::string report;       // empty: the data file name with ".out"
  std::string parfile, fitfile, derfile;  // empty: the data file name with ".par", ".fit", ".der"
  int32_t parsw = 0, fitsw = 0, dersw = 0;
  int32_t hmin = 1, hmax = 5;
  int32_t lesw = 0;
  int32_t iscale = 0;
  int32_t iseed = 12345;
  int32_t ntry = 50;
  int32_t maxit = 10000;
  std::string tol = "1.0E-8";
  bool controlValueGiven = false;  // some option above was given on the command line
};

// Reads the command line; --help prints the help and exits 0, a bad option
// or value fails with exitRefused and a message.
PrepOptions parsePrepOptions(int argc, char** argv);

}  // namespace tarno::prep
