// A small series for the network tests: a shape, a few observations with
// chosen lagged inputs and targets, set directly in the run's globals.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "network/network.h"
#include "run/run_state.h"

namespace tarno::testing_support {

// Sets nv = nlag + 1, nq and nw, and rows of lagged inputs (one list per
// observation) with the constant input 1.0; targets default to 0.
inline void setNetwork(int32_t nq, const std::vector<std::vector<double>>& rows,
                       const std::vector<double>& targets = {}) {
  const int32_t nlag = static_cast<int32_t>(rows.front().size());
  shape.nv = nlag + 1;
  shape.nq = nq;
  shape.nw = nq * shape.nv + nq + 1;
  rset.nlag = nlag;
  int32_t t = 0;
  for (const auto& row : rows) {
    ser.z[zpos(t, 1)] = 1.0;
    for (int32_t m = 1; m <= nlag; ++m) ser.z[zpos(t, m + 1)] = row[m - 1];
    ser.y[t] = 0.0;
    ++t;
  }
  ser.ntobs = t;
  rset.ntobs = t;
  t = 0;
  for (double y : targets) ser.y[t++] = y;
}

// Sends the console to the standard error, where a death test's matcher
// reads it; called first thing in the death test's statement.
inline void consoleToStderr() {
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

// The free-layout rendering of a 4-byte integer.
inline std::string i12(int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%12d", v);
  return buf;
}

}  // namespace tarno::testing_support
