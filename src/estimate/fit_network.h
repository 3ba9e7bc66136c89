// The least-squares fit of one network from the starting weights in wfit;
// the fitted weights replace them in wfit.
#pragma once

namespace tarno {

void FITNET();

}  // namespace tarno
