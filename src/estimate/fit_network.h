// The least-squares fit of one network from the starting weights in wfit;
// the fitted weights replace them in wfit.
#pragma once

namespace tarno {

// Reads nw, ntobs, maxit, tol, the series and the solver's scaling vectors;
// the fitted weights replace the starting weights in wfit.
void FITNET();

}  // namespace tarno
