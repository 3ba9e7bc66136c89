// Reading the data file: per observation a discarded number, the target and
// the lagged inputs, in free layout.
#include "run/series_input.h"

#include <array>
#include <utility>

#include "run/record_reader.h"
#include "run/record_writer.h"
#include "run/run_stop.h"

namespace tarno {

// One free-layout read of one observation with nlag lagged inputs: the
// leading number into first, the target into y, lagged input m (1-based)
// into lag1[(m - 1) * maxobs], which walks along a row of the column-major z.
template <size_t nlag>
static ReadStatus readObservation(RecordReader& in, float* first, double* y, double* lag1) {
  return [&]<size_t... k>(std::index_sequence<k...>) {
    return in.readFree({FreeTarget(first), FreeTarget(y), FreeTarget(lag1 + k * maxobs)...});
  }(std::make_index_sequence<nlag>());
}

// The reader takes the targets of one read as a braced list, so the list
// for each observation length is formed here once: entry nlag reads an
// observation of 2 + nlag numbers.
using ObservationReader = ReadStatus (*)(RecordReader&, float*, double*, double*);
template <size_t... nlag>
static constexpr std::array<ObservationReader, sizeof...(nlag)> readerTable(std::index_sequence<nlag...>) {
  return {&readObservation<nlag>...};
}
static constexpr auto observationReaders = readerTable(std::make_index_sequence<maxlag + 1>());

void RDSER(const RunSettings& s, SeriesData& d) {
  const ObservationReader readObs = observationReaders[s.nlag];
  RecordReader in;
  float first;  // the leading number of an observation, read and dropped

  in.open(s.datafile, namelen);
  d.ntobs = s.ntobs;
  for (int32_t t = 0; t < s.ntobs; ++t) {
    if (readObs(in, &first, &d.y[t], &d.z[1 * maxobs + t]) == ReadStatus::End) {
      RecordWriter::console().writeFree({" End of file encountered! Check data file."});
      endRun(exitStop);
    }
  }
  in.close();
}

}  // namespace tarno
