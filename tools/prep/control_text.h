// The 32-line control file of a run: descriptive lines in plain words, each
// followed by the value line that tarno reads.
#pragma once

#include <cstdint>
#include <string>

#include "prep_options.h"

namespace tarno::prep {

// The settings written into one control file; names and title already checked.
struct ControlValues {
  std::string title, datafile, outfile, parfile, fitfile, derfile;
  int32_t ntobs, nlag, hmin, hmax, lesw, iscale, iseed, ntry, maxit;
  std::string tol;
  int32_t parsw, fitsw, dersw;
};

// The whole control file, 32 lines, each ended by a line feed.
std::string controlText(const ControlValues& c);

}  // namespace tarno::prep
