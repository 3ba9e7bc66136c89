// Reading the data file: per observation a discarded number, the target and
// the lagged inputs, in free layout.
#include "run/series_input.h"

#include "core/run_stop.h"
#include "records/record_reader.h"
#include "records/record_writer.h"

namespace tarno {

void RDSER(const RunSettings& s, SeriesData& d) {
  RecordReader in;
  float first;  // the leading number of an observation, read and dropped
  FreeTarget obs[2 + maxlag];  // where the 2 + nlag numbers of one observation go

  in.open(s.datafile, namelen);
  d.ntobs = s.ntobs;
  for (int32_t t = 0; t < s.ntobs; ++t) {
    obs[0] = FreeTarget(&first);
    obs[1] = FreeTarget(&d.y[t], maxdata);
    for (int32_t m = 1; m <= s.nlag; ++m) obs[1 + m] = FreeTarget(&d.z[zpos(t, m + 1)], maxdata);
    if (in.readFree(obs, 2 + s.nlag) == ReadStatus::End) {
      RecordWriter::console().writeFree({" End of file encountered! Check data file."});
      endRun(exitStop);
    }
  }
  in.close();
}

}  // namespace tarno
