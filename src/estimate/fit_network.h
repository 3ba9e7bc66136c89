// The least-squares fit of one network from the starting weights in wfit;
// the fitted weights replace them in wfit.
#pragma once

#include "run/capacity.h"

namespace tarno {

// The solver's scaling vectors, filled with 1.0 once at start-up by the run sequence.
extern double xscale[maxw];
extern double fscale[maxobs];

void FITNET();

}  // namespace tarno
