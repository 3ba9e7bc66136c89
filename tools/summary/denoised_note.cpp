// Reports made from a series that tarno-prep --denoise reduced the noise of:
// how they are recognised, and what may be reported from them.
#include "denoised_note.h"

#include <sstream>

namespace tarno::summary {

bool fromDenoisedSeries(const std::string& title) {
  const size_t open = title.rfind(" [");
  if (title.empty() || title.back() != ']' || open == std::string::npos) return false;
  std::istringstream words(title.substr(open + 2, title.size() - open - 3));
  for (std::string w; words >> w;) {
    if (w == "nr2") return true;
  }
  return false;
}

const char denoisedUse[] =
    "only lambda_max was validated after the noise reduction; the other exponents, their sums and the "
    "dimensions made from them should not be reported";

}  // namespace tarno::summary
