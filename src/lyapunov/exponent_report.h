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
void exponentReport(int32_t nlag, const double* lambda, const double* senw, const double* sepz, const double* seqs,
            RecordWriter& file, RecordWriter& screen);

}  // namespace tarno
