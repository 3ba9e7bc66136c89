// The single instances of the run's shared records.
// They live for the whole process and are never freed.
#include "run/run_state.h"

namespace tarno {

RunSettings rset;
SeriesData ser;
NetShape shape;
double wfit[maxw];

RecordWriter report;
RecordWriter parf;
RecordWriter fitf;
RecordWriter derf;

}  // namespace tarno
