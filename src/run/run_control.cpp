// The run sequence: command line, control file, capacity checks, series,
// run header, baseline and scaling, then one pass per hidden-unit count.
#include "run/run_control.h"

#include <algorithm>
#include <cstring>

#include "core/run_stop.h"
#include "estimate/baseline.h"
#include "estimate/scaling.h"
#include "numlib/nls_solver.h"
#include "records/record_writer.h"
#include "run/capacity_check.h"
#include "run/control_file.h"
#include "run/fit_range.h"
#include "run/run_header.h"
#include "run/series_input.h"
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

void RUNCTL(int argc, char** argv) {
  char ctlname[namelen];

  ERSET(0, 0, 0);
  setSolverScaling();
  checkUsage(argc);
  holdName(argv[1], ctlname);
  RDCTL(ctlname, namelen, rset);
  CHKCAP(rset);
  RDSER(rset, ser);
  HEADER(rset);
  setConstantInput();
  BASMOD();
  SCALEX();
  closeReport();

  fitRange();
}

}  // namespace tarno
