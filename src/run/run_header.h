// The run header: creating the result files, then the title block and the
// settings to the report file and, with the banner, to the console.
#pragma once

#include "state/run_state.h"

namespace tarno {

// Creates the report file and, as switched on, the parameter, fitted-values
// and derivatives files, in this order and each new (an existing one stops
// the run through the file layer; two of them with the same name stop it
// before any is created), then writes the header to the report file
// and the console header to the console. The files stay open.
void HEADER(const RunSettings& s);

}  // namespace tarno
