// The run header: creating the result files, then the title block and the
// settings to the report file and, with the banner, to the console.
#pragma once

#include "state/run_state.h"

namespace tarno {

// Creates the report file and, as switched on, the parameter, fitted-values
// and derivatives files, in this order and each new (an existing one stops
// the run through the file layer; two of them with the same name stop it
// before any is created), then the diagnostics file when TARNO_DIAGNOSTICS
// names one (openDiagnostics), then writes the header to the report file
// and the console header to the console. The files stay open.
void HEADER(const RunSettings& s);

// Layouts and labels of the header's count rows, for their writer and for the
// companions that read a report back.
inline constexpr char headerCountLayout[] = "(A25,4X,I9)";
inline constexpr char headerTwoCountsLayout[] = "(A25,2(4X,I9))";
inline constexpr char headerObsLabel[] = " Number of Observations:";
inline constexpr char headerHiddensLabel[] = " Number of Hiddens:     ";
inline constexpr char headerInputsLabel[] = " Number of Inputs:      ";
// The run's title: its layout and the line of the report that holds it.
inline constexpr char headerTitleLayout[] = "(7X,A70)";
inline constexpr long headerTitleLine = 6;

}  // namespace tarno
