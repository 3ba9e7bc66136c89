// Texts of small control and data files for the tests, written as a user
// would write them.
#include "support/control_text.h"

#include <charconv>

#include "support/files.h"

namespace tarno::test {

std::vector<std::string> controlLines(const ControlSpec& s) {
  auto num = [](int v) { return std::to_string(v); };
  return {
      "Title of the run",
      s.title,
      "Name of the data file",
      s.datafile,
      "Name of the report file",
      s.outfile,
      "Number of observations",
      num(s.ntobs),
      "Number of lagged inputs",
      num(s.nlag),
      "Smallest and largest number of hidden units",
      num(s.hmin) + " " + num(s.hmax),
      "Lyapunov exponents (1 = yes)",
      num(s.lesw),
      "Scaling of the inputs (0 none, 1 standardise, 2 logistic, 3 doubled)",
      num(s.iscale),
      "Random seed and number of tries",
      num(s.iseed) + " " + num(s.ntry),
      "Maximum iterations and tolerance",
      num(s.maxit) + " " + s.tol,
      "Write the parameter file (1 = yes)",
      num(s.parsw),
      "Name of the parameter file",
      s.parfile,
      "Write the fitted-values file (1 = yes)",
      num(s.fitsw),
      "Name of the fitted-values file",
      s.fitfile,
      "Write the derivatives file (1 = yes)",
      num(s.dersw),
      "Name of the derivatives file",
      s.derfile,
  };
}

std::string controlText(const ControlSpec& spec) { return joinLines(controlLines(spec)); }

// The shortest decimal text that reads back as the same double.
std::string exactText(double v) {
  char buf[40];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string dataText(const std::vector<double>& targets,
                     const std::vector<std::vector<double>>& lags) {
  std::string text;
  for (size_t t = 0; t < targets.size(); ++t) {
    text += std::to_string(t + 1) + " " + exactText(targets[t]);
    if (t < lags.size()) {
      for (double v : lags[t]) text += " " + exactText(v);
    }
    text += "\n";
  }
  return text;
}

std::string dataText(const std::vector<double>& series, int nlag) {
  std::string text;
  for (size_t t = size_t(nlag); t < series.size(); ++t) {
    text += std::to_string(t + 1);
    for (int k = 0; k <= nlag; ++k) text += " " + exactText(series[t - size_t(k)]);
    text += "\n";
  }
  return text;
}

std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace tarno::test
