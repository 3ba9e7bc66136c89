// The run's shared records: the control-file settings, the series, the shape
// of the network being worked on, and the result files. One instance each.
#pragma once

#include <cstdint>

#include "run/capacity.h"
#include "run/record_writer.h"

namespace tarno {

// Lengths of the character fields of the control file (blank-padded).
constexpr int32_t titlelen = 80;
constexpr int32_t namelen = 40;

// Every value of the control file, written once by RDCTL and only read afterwards.
// Character fields hold exactly their length in characters, blank-padded, no NUL.
struct RunSettings {
  char title[titlelen];
  char datafile[namelen];
  char outfile[namelen];
  int32_t ntobs;
  int32_t nlag;
  int32_t hmin;
  int32_t hmax;
  int32_t lesw;
  int32_t iscale;
  int32_t iseed;
  int32_t NTRY;
  int32_t maxit;
  float tol;
  int32_t parsw;
  char parfile[namelen];
  int32_t fitsw;
  char fitfile[namelen];
  int32_t dersw;
  char derfile[namelen];
};

// The series, column by column with leading dimension maxobs (0-based here):
// target of observation t in y[t]; input i of observation t in z[i * maxobs + t],
// input 0 the constant 1.0, input m the m-th lagged input (m = 1..nlag).
struct SeriesData {
  int32_t ntobs;
  double y[maxobs];
  double z[maxnv * maxobs];
};

// Shape of the network being worked on: nv inputs counting the constant,
// nq hidden units, nw = nq * nv + nq + 1 weights.
struct NetShape {
  int32_t nv;
  int32_t nq;
  int32_t nw;
};

extern RunSettings rset;
extern SeriesData ser;
extern NetShape shape;

// wfit, the run's WeightVector: first the kept starting weights of the random
// search, then the fitted weights that the solver returns.
extern double wfit[maxw];

// Result files: the report file is closed between networks, the three
// optional files stay open from the run header to the end of the run.
extern RecordWriter report;
extern RecordWriter parf;
extern RecordWriter fitf;
extern RecordWriter derf;

}  // namespace tarno
