// The counts of a run checked against the fixed capacities, and against the
// smallest counts that make a run, before any data or result file is touched.
#include "run/capacity_check.h"

#include <algorithm>
#include <cstdio>

#include "core/run_stop.h"
#include "records/record_writer.h"

namespace tarno {

// Writes the two console records of a failed check, the reason and the
// count against its bound, and stops the run.
[[noreturn]] static void refuse(const char* reason, const char* what, int32_t count,
                                const char* bound, int32_t limit) {
  RecordWriter& con = RecordWriter::console();
  con.writeFree({reason});
  con.writeFree({what, count, bound, limit});
  endRun(exitStop);
}

// The weight count in the 12 columns of a free-layout integer: right-justified,
// or 12 asterisks when it needs more columns.
static void editCount(char out[12], int64_t v) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%12lld", static_cast<long long>(v));
  if (n == 12) {
    std::copy_n(buf, 12, out);
  } else {
    std::fill_n(out, 12, '*');
  }
}

void CHKCAP(const RunSettings& s) {
  const int64_t nv = int64_t(s.nlag) + 1;
  const int64_t nq = s.hmax;
  const int64_t nw = nq * nv + nq + 1;

  if (s.ntobs > maxobs) {
    refuse(" Program stop. Too many observations!", " Total obs:", s.ntobs, " Max obs:", maxobs);
  }
  if (s.nlag > maxlag) {
    refuse(" Program stop. Too many inputs!", " Total inputs:", s.nlag, " Max input:", maxlag);
  }
  if (nw > maxw) {
    char count[12];
    editCount(count, nw);
    RecordWriter& con = RecordWriter::console();
    con.writeFree({" Program stop. Too many weights!"});
    con.writeFree({"    Reduce the number of inputs or hiddens."});
    con.writeFree({" Total weights:", Item(count, 12), " Max weights:", maxw});
    endRun(exitStop);
  }
  if (s.ntobs < 1) {
    refuse(" Program stop. Too few observations!", " Total obs:", s.ntobs, " Min obs:", 1);
  }
  if (s.nlag < 1) {
    refuse(" Program stop. Too few inputs!", " Total inputs:", s.nlag, " Min input:", 1);
  }
  if (s.hmin < 0) {
    refuse(" Program stop. Negative number of hiddens!", " Smallest hiddens:", s.hmin,
           " Min hiddens:", 0);
  }
  shape.nv = int32_t(nv);
  shape.nq = s.hmax;
  shape.nw = int32_t(std::clamp<int64_t>(nw, INT32_MIN, INT32_MAX));
}

}  // namespace tarno
