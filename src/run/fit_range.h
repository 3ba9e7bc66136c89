// The estimation loop over the hidden-unit counts of the range: one network
// after another, or several at once with every record written in order.
#pragma once

#include <cstdint>

namespace tarno {

// For h = hmin..hmax: the console's progress lines, then for h != 0 the
// random search, the fit and everything written about the network (RNDSTA,
// FITNET, the diagnostics line, writeStartingWeights, netReport), the stop
// signals held while a network's records are written. The records, their
// order and the stops are those of one network after another.
// When the networks are many and small (more counts above 0 than row blocks
// in the largest network's factorisation, none below 0) and more than one
// thread may run, the counts are fitted at once, largest first, each on a
// thread of its own with the row blocks of its fit on that thread: each
// thread keeps its records in a RecordLog, and the calling thread writes a
// count's records, and appends its block to the report, once it and every
// smaller count are done. Otherwise one count after another on the calling
// thread, with the row blocks on the pool.
void fitRange();

// Threads that fitRange would fit at once for the current settings: 1 when
// it fits one network after another.
int32_t rangeThreads();

}  // namespace tarno
