// The run's shared records: the control-file settings, the series, the shape
// of the network being worked on, and the result files.
#pragma once

#include <cstdint>

#include "core/capacity.h"
#include "records/record_writer.h"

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

// The series, column by column with leading dimension maxobs: target of
// observation t (0-based) in y[t]; input i = 1..nv of observation t in
// z[zpos(t, i)], input 1 the constant 1.0, input m + 1 the m-th lagged input.
struct SeriesData {
  int32_t ntobs;
  double y[maxobs];
  double z[maxnv * maxobs];
};

// Position of input i = 1..nv of observation t (0-based) in SeriesData::z:
// the one place where the inputs' 1-based numbering becomes an index.
constexpr int32_t zpos(int32_t t, int32_t i) { return (i - 1) * maxobs + t; }

// Shape of the network being worked on: nv inputs counting the constant,
// nq hidden units, nw = nq * nv + nq + 1 weights. The shape, wfit, xscale
// and deriv below have one instance for each thread that fits a network.
struct NetShape {
  int32_t nv;
  int32_t nq;
  int32_t nw;
};

extern RunSettings rset;
extern SeriesData ser;
extern thread_local NetShape shape;

// wfit, the run's WeightVector: first the kept starting weights of the random
// search, then the fitted weights that the solver returns.
extern thread_local double wfit[maxw];

// The solver's scaling vectors, filled with 1.0 once at start-up by the run
// sequence and handed to the solver for every network.
extern thread_local double xscale[maxw];
extern double fscale[maxobs];

// Derivatives of the fitted output with respect to lagged input m = 1..nlag
// at observation t (0-based), at deriv[dpos(t, m)]; leading dimension maxobs.
extern thread_local double deriv[maxlag * maxobs];
constexpr int32_t dpos(int32_t t, int32_t m) { return (m - 1) * maxobs + t; }

// Facts about the fit of the network being worked on, for the opt-in
// diagnostics, each recorded by the step that knows it: flatobs, the
// observations whose derivatives are all numerically zero (the post-fit pass);
// floored[i], the logarithm terms of exponent i + 1 that stood at the floor
// (the exponent step). measured is false until the exponent step has run for
// this network (no exponents: no derivatives either).
struct FitQuality {
  bool measured;
  int32_t flatobs;
  int32_t floored[maxlag];
};
extern thread_local FitQuality fitquality;

// Result files: the report file is closed between networks, the three
// optional files stay open from the run header to the end of the run. They
// are the main thread's; a thread that fits a network while others fit
// theirs keeps its records in a RecordLog through writers of its own, which
// the main thread then writes in order (run_control.cpp).
extern thread_local RecordWriter report;
extern thread_local RecordWriter parf;
extern thread_local RecordWriter fitf;
extern thread_local RecordWriter derf;

}  // namespace tarno
