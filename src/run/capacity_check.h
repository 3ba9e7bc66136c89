// The counts of a run checked against the fixed capacities, and against the
// smallest counts that make a run, before any data or result file is touched.
#pragma once

#include <cstdint>

#include "state/run_state.h"

namespace tarno {

// Checks, in this order, ntobs > maxobs, nlag > maxlag, nw > maxw for the
// largest network of the run (nv = nlag + 1, nq = hmax, nw = nq * nv + nq + 1,
// formed in 8-byte integers so that no count can wrap it), then ntobs < 1,
// nlag < 1, hmin < 0. The first check that fails writes its console records
// and stops the run with exitStop; otherwise shape holds nv, nq and nw (nw
// held to the 4-byte range when hmax is negative and no network is fitted).
void CHKCAP(const RunSettings& s);

}  // namespace tarno
