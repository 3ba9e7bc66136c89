// The 32-line control file of a run: descriptive lines in plain words, each
// followed by the value line that tarno reads.
#include "control_text.h"

namespace tarno::prep {

// Lays out the settings as 16 pairs of description and value in a fixed order, then joins them
// into one text without checking any value.
std::string controlText(const ControlValues& c) {
  const auto num = [](int32_t v) { return std::to_string(v); };
  // Position alone ties a value to its meaning, so pairs must keep their order. A missing entry
  // would still compile and leave an empty last line. Two-number lines are joined by one blank, so
  // hmin 1 and hmax 4 give "1 4".
  const std::string lines[32] = {
      "Title of the run",
      c.title,
      "Data file name",
      c.datafile,
      "Report file name",
      c.outfile,
      "Number of observations (lines of the data file to use)",
      num(c.ntobs),
      "Number of lagged inputs per observation",
      num(c.nlag),
      "Smallest and largest number of hidden units",
      num(c.hmin) + " " + num(c.hmax),
      "Lyapunov exponents: 1 = estimate them, 0 = do not",
      num(c.lesw),
      "Input scaling: 0 none, 1 standardise, 2 logistic, 3 2s-1 (none with exponents)",
      num(c.iscale),
      "Random seed (0 = from the clock) and number of tries (50 are always made)",
      num(c.iseed) + " " + num(c.ntry),
      "Iteration limit and tolerance of the least-squares fit",
      num(c.maxit) + " " + c.tol,
      "Parameter file: 1 = write it, 0 = do not",
      num(c.parsw),
      "Parameter file name",
      c.parfile,
      "Fitted-values file: 1 = write it, 0 = do not",
      num(c.fitsw),
      "Fitted-values file name",
      c.fitfile,
      "Derivatives file: 1 = write it, 0 = do not",
      num(c.dersw),
      "Derivatives file name",
      c.derfile,
  };
  std::string text;
  // A line feed inside a value would shift all later lines; checkControl in main.cpp refuses
  // control characters in the title and file names beforehand.
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace tarno::prep
