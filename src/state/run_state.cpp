// The single instances of the run's shared records.
// They live for the whole process and are never freed.
#include "state/run_state.h"

namespace tarno {

RunSettings rset;
SeriesData ser;
NetShape shape;
double wfit[maxw];
double xscale[maxw];
double fscale[maxobs];
double deriv[maxlag * maxobs];

RecordWriter report;
RecordWriter parf;
RecordWriter fitf;
RecordWriter derf;

}  // namespace tarno
