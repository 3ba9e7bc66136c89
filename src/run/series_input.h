// Reading the data file: per observation a discarded number, the target and
// the lagged inputs, in free layout.
#pragma once

#include "state/run_state.h"

namespace tarno {

// The largest magnitude of a target or a lagged input. Within it the run's
// sums of squares, and the means and MSEs printed as 4-byte reals (at most
// about 3.4e38), stay finite: a squared residual of the baseline or of a
// random start is about 4e36 at most, a sum over 7000 observations 3e40.
constexpr double maxdata = 1.0e18;

// Reads the s.ntobs observations of the data file s.datafile into d: the
// target of observation t into d.y[t], its lagged input m into column m of
// d.z. Each observation starts on a new line and may go on over several
// lines; numbers after its last one are ignored; its first number is read as
// a 4-byte real and dropped. An end of the file before the last observation
// writes " End of file encountered! Check data file." and stops the run with
// exitStop; a missing file, a value that is not a finite number, or a target
// or lagged input larger than maxdata in magnitude stops it through the file
// layer, naming the file and the line. Column 0 of d.z (the constant) is not touched.
// The counts have passed CHKCAP: 1 <= nlag <= maxlag, ntobs <= maxobs.
void RDSER(const RunSettings& s, SeriesData& d);

}  // namespace tarno
