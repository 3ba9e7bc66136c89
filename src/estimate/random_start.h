// Starting weights by random search: 50 normal weight vectors per hidden-unit
// count, scored by their MSE; the best goes to wfit and to the parameter file.
#pragma once

namespace tarno {

constexpr double msefloor = 1.0e-12;  // variance floor of the normal-likelihood message

// Reads nq, nv, nw, the series and iseed and parsw; fills wfit with the kept
// try, writes the likelihood message to the console and, with parsw = 1, the
// starting-value block to the parameter file.
void RNDSTA();

}  // namespace tarno
