// Fixed capacities of every array of the program, chosen once.
// Counts of a run are checked against them before any data is read.
#pragma once

#include <cstdint>

namespace tarno {

constexpr int32_t maxobs = 7000;  // observations; leading dimension of every observation array
constexpr int32_t maxlag = 20;    // lagged inputs; size of the exponent estimator's matrices
constexpr int32_t maxnv = maxlag + 1;  // network inputs counting the constant
constexpr int32_t maxw = 441;     // weights of one network
// Hidden units of one network: the largest count the weight check admits,
// reached with one lagged input (3 * 146 + 1 = 439 <= 441).
constexpr int32_t maxhid = (maxw - 1) / 3;

}  // namespace tarno
