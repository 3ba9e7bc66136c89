// The single instances of the run's shared records.
// They live for the whole process and are never freed.
#include "state/run_state.h"

namespace tarno {

RunSettings rset;
SeriesData ser;
double fscale[maxobs];

// One instance of each for every thread that fits a network: several networks
// of the range may be fitted at once, each on a thread of its own.
thread_local NetShape shape;
thread_local double wfit[maxw];
thread_local double xscale[maxw];
thread_local double deriv[maxlag * maxobs];
thread_local FitQuality fitquality;
thread_local RecordWriter report;
thread_local RecordWriter parf;
thread_local RecordWriter fitf;
thread_local RecordWriter derf;

}  // namespace tarno
