// The data file that tarno reads: one line per observation, "index target
// lag1 .. lagN", built from the values of a series.
#include "lagged_data.h"

#include "number_text.h"

namespace tarno::prep {

std::string laggedDataText(const std::vector<double>& x, size_t firstTarget, int32_t nlag, size_t offset) {
  const size_t lags = static_cast<size_t>(nlag);
  std::string text;
  for (size_t t = firstTarget; t < x.size(); ++t) {
    text += std::to_string(t + 1 + offset);
    text += ' ';
    text += shortestText(x[t]);
    for (size_t m = 1; m <= lags; ++m) {
      text += ' ';
      text += shortestText(x[t - m]);
    }
    text += '\n';
  }
  return text;
}

}  // namespace tarno::prep
