// Everything written about one fitted network: the fitted-values, derivatives
// and parameter-file records, MSE and SIC, the summary line and the exponents.
#pragma once

#include <cstdint>

#include "core/capacity.h"

namespace tarno {

// The post-fit steps for the current network, from the fitted weights in wfit:
// result-file records, flushed to the optional files (checked) before the
// report file is reopened; MSE and SIC, the summary line and, with lesw = 1,
// the exponent block; the report file is closed again. With lesw = 1 it
// records fitquality (flat observations here, floored terms in the exponent step).
void netReport();

// Layout of the per-network summary line, for its writer and for the
// companions that read a report back: nq, MSE and SIC.
inline constexpr char summaryLayout[] =
    "(2X,\"Hiddens\",I3,\": \",6X,\"MSE = \",G14.6,6X,\"SIC = \",G14.6)";

// Layout and first text of the derivatives file's header of one network, for
// its writer and for the companions that read the file back: the text, nv,
// ", Hiddens =", nq and ")".
inline constexpr char derivativesHeadLayout[] = "(A24,I3,A12,I3,A1)";
inline constexpr char derivativesHeadText[] = "  Derivatives: (Inputs=";

// Layouts and texts of the fitted-values file, for its writer and for the
// companions that read it back: the header of one network (the text, nv,
// ", Hiddens =", nq and ")"), its column line, and one record (the
// observation's number, target, fitted value and residual).
inline constexpr char fittedHeadLayout[] = "(A30,I3,A12,I3,A1)";
inline constexpr char fittedHeadText[] = "  One-Step Forecast: (Inputs =";
inline constexpr char fittedColumnsLayout[] = "(15X,A33)";
inline constexpr char fittedColumnsText[] = " Y_t           Yhat_t         e_t";
inline constexpr char fittedRecordLayout[] = "(2X,I8,3(1X,G14.6))";

}  // namespace tarno
