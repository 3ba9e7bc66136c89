// The mean-only baseline model: the mean, MSE and SIC of the constant model,
// written to the report file and the console.
#pragma once

#include <cstdint>

namespace tarno {

// Layouts and texts of the baseline's records, for its writer and for the
// companions that read a report back.
inline constexpr char baselineCountLayout[] = "(A22)";
inline constexpr char baselineCountText[] = " Hidden   0:         ";
inline constexpr char baselineValuesLayout[] = "(A26,1X,3(2X,G14.6))";
inline constexpr char baselineValuesText[] = "    Y Mean, MSE, and SIC:";

// Mean, MSE and SIC of the constant model of the targets; writes its three
// records to the report file, then the same three to the console.
void BASMOD();

}  // namespace tarno
