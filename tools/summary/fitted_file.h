// The fitted-values file of a tarno run read back: per network its targets,
// fitted values and residuals, and the residuals that the BDS test takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarno::summary {

// One network's block of the fitted-values file.
struct FittedBlock {
  int32_t nv = 0;              // inputs: lags + 1
  int32_t h = 0;               // hidden units
  std::vector<double> y;       // the targets, as the file shows them
  std::vector<double> fitted;  // the fitted values
  std::vector<double> e;       // the residuals target - fitted, as the file shows them
};

// Reads every block of the fitted-values file at path, written by tarno
// (its header, column line and records under tarno's own layouts, each
// field read back by the program's reader of edited fields). Returns false
// with why, naming the file and the line, when it cannot be opened, a line is
// none of these, a record is numbered out of order, a field is not a finite
// number, or a block is empty.
bool readFitted(const std::string& path, std::vector<FittedBlock>& blocks, std::string& why);

// The residuals of the model with h hidden units: the block's residuals for
// a network (h >= 1), the targets less their mean for the baseline (h = 0,
// the targets of the first block). Returns false with why when the file has
// no block of that network (or none at all, for the baseline) or a block's
// observations differ from ntobs.
bool residualsOf(const std::vector<FittedBlock>& blocks, int32_t h, int32_t ntobs, const std::string& path,
                 std::vector<double>& e, std::string& why);

}  // namespace tarno::summary
