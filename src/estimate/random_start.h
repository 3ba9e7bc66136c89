// Starting weights by random search: 50 normal weight vectors per hidden-unit
// count, scored by their MSE; the best goes to wfit and to the parameter file.
#pragma once

namespace tarno {

constexpr double msefloor = 1.0e-12;  // variance floor of the normal-likelihood message

// Fills wfit with the kept try (and keeps a copy of it for
// writeStartingWeights) and writes the likelihood message to the console.
void RNDSTA();

// With parsw = 1, the starting-value block of the current network (the try
// RNDSTA kept) to the parameter file. Written with the network's other
// records once it is fitted, so that a run stopped during the fit leaves no
// part of that network in the file.
void writeStartingWeights();

}  // namespace tarno
