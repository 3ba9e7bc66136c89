// The exponent block of the report: a header, then per exponent its value and
// its three HAC standard errors, each record to the report file and the console.
#pragma once

#include <cstdint>

#include "records/record_writer.h"

namespace tarno {

// Writes the block for exponents lambda[0..nlag-1] with the Newey/West, Parzen
// and quadratic spectral errors senw, sepz, seqs (0.0 or less shown as "NA").
// Every record goes to file and then, with the same layout, to screen before
// the next record: 1 + 4 nlag records on each.
// Layouts and kernel labels of the block's records, for its writer and for
// the companions that read a report back.
inline constexpr char expHeaderLayout[] = "(5X,\"Lyapunov Exponents:\")";
inline constexpr char expValueLayout[] = "(8X,\"lambda(\",I2,\") = \",12X,F17.7)";
inline constexpr char expErrorLayout[] = "(11X,A29,5X,F17.7)";
inline constexpr char expNoErrorLayout[] = "(11X,A29,13X,A2)";
constexpr int32_t hacLabelLen = 29;
// Newey/West, Parzen, quadratic spectral, each hacLabelLen characters.
inline constexpr const char* hacLabels[3] = {
    "HAC Std Error (Newey/West)   ",
    "HAC Std Error (Parzen)       ",
    "HAC Std Error (Quad. Spect.) ",
};

void exponentReport(int32_t nlag, const double* lambda, const double* senw, const double* sepz, const double* seqs,
            RecordWriter& file, RecordWriter& screen);

}  // namespace tarno
