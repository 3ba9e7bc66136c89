// The mean-only baseline model: the mean, MSE and SIC of the constant model,
// written to the report file and the console.
#pragma once

#include <cstdint>

namespace tarno {

// Mean, MSE and SIC of the constant model of the targets; writes its three
// records to the report file, then the same three to the console.
void BASMOD();

}  // namespace tarno
