// The run sequence: command line, control file, capacity checks, series,
// run header, baseline and scaling, then one pass per hidden-unit count.
#include "run/run_control.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/isa_level.h"
#include "core/run_stop.h"
#include "estimate/baseline.h"
#include "estimate/scaling.h"
#include "numlib/nls_solver.h"
#include "numlib/qr_library.h"
#include "pool/parallel_rows.h"
#include "records/record_writer.h"
#include "run/capacity_check.h"
#include "run/control_file.h"
#include "run/fit_range.h"
#include "run/run_header.h"
#include "run/series_input.h"
#include "run/standard_streams.h"
#include "run/stop_signals.h"
#include "state/run_state.h"

namespace tarno {

// The solver's scaling vectors: every weight and every residual weighs 1.
static void setSolverScaling() {
  std::fill_n(xscale, maxw, 1.0);
  std::fill_n(fscale, maxobs, 1.0);
}

// Stops the run with the usage line unless exactly one argument was given.
static void checkUsage(int argc) {
  if (argc != 2) {
    RecordWriter::console().writeFree({" Usage: TARNO  control_file_name "});
    endRun(exitStop);
  }
}

// One console record for each of TARNO_THREADS and TARNO_ISA that holds
// something the program ignores; nothing when they are unset or valid.
static void noteIgnoredSettings() {
  if (threadsSettingIgnored())
    RecordWriter::console().writeFree({" TARNO_THREADS is not a whole number from 1 to 64: it is ignored."});
  const std::string at = std::string(": it is ignored, the run is at ") + isaName(isaLevel()) + ".";
  if (isaSetting() == IsaSetting::unknown)
    RecordWriter::console().writeFree({(" TARNO_ISA is not base, v3 or v4" + at).c_str()});
  if (isaSetting() == IsaSetting::lacking)
    RecordWriter::console().writeFree(
        {(std::string(" TARNO_ISA is ") + std::getenv("TARNO_ISA") + ", which this processor lacks" + at).c_str()});
}

// The factorisation kernels of the run's level, loaded before any file is
// read, so that a copy that cannot be loaded stops the run before it starts.
static void loadKernels() { eigenQrKernels(); }

// The argument in a field of namelen characters: a longer one is cut, a
// shorter one padded with blanks.
static void holdName(const char* arg, char* field) {
  const size_t n = std::min(std::strlen(arg), size_t(namelen));
  std::memcpy(field, arg, n);
  std::fill(field + n, field + namelen, ' ');
}

// The constant input 1.0 of every observation, input 1 of z.
static void setConstantInput() {
  std::fill_n(ser.z + zpos(0, 1), ser.ntobs, 1.0);
}

// The report file is complete on disk before the first network is fitted.
static void closeReport() {
  report.writeFree();
  report.close();
}

// The optional result files at the end of the run, each close checked, the
// stop signals held as for every step that writes.
static void closeResults() {
  holdStopSignals();
  parf.close();
  fitf.close();
  derf.close();
  releaseStopSignals();
}

void RUNCTL(int argc, char** argv) {
  char ctlname[namelen];

  openStandardStreams();
  catchStopSignals();
  ERSET(0, 0, 0);
  setSolverScaling();
  checkUsage(argc);
  noteIgnoredSettings();
  loadKernels();
  holdName(argv[1], ctlname);
  RDCTL(ctlname, namelen, rset);
  CHKCAP(rset);
  RDSER(rset, ser);
  // A stop signal is taken between steps only: after the header and baseline,
  // and after each network's records, every file is at a step's end, on disk,
  // and a stop cuts every result file back to the last of those ends.
  holdStopSignals();
  HEADER(rset);
  setConstantInput();
  BASMOD();
  SCALEX();
  closeReport();
  RecordWriter::settleResults();
  releaseStopSignals();

  fitRange();
  closeResults();
}

}  // namespace tarno
