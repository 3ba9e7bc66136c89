// Whole-program runs with 1, 2 and 15 threads: the same control and data files
// give byte-identical result files and console output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/control_text.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarno {
namespace {

using test::ControlSpec;
using test::ScratchDir;

// A noisy nonlinear autoregression, long enough that the fits use several
// blocks of observations for the residuals, the Jacobian and its factorisation.
std::vector<double> series(int n) {
  std::vector<double> x;
  uint32_t s = 777u;
  double a = 0.2, b = 0.1;
  for (int k = 0; k < n; ++k) {
    s = s * 1664525u + 1013904223u;
    const double e = ((s >> 8) / 16777216.0 - 0.5) * 0.1;
    const double v = 0.8 * std::tanh(2.0 * a) - 0.3 * b + e;
    b = a;
    a = v;
    x.push_back(v);
  }
  return x;
}

struct Outcome {
  int status;
  std::string console, report, param, fitted, deriv;
};

Outcome runWith(const char* threads, const ControlSpec& spec, const std::string& data) {
  setenv("TARNO_THREADS", threads, 1);
  ScratchDir dir;
  dir.put("data.dat", data);
  dir.put("run.ctl", test::controlText(spec));
  const test::ProcessRun run = test::runTarno(dir, {"run.ctl"});
  unsetenv("TARNO_THREADS");
  return Outcome{run.status, run.out, dir.get(spec.outfile), dir.get(spec.parfile), dir.get(spec.fitfile),
                 dir.get(spec.derfile)};
}

TEST(Determinism, SameFilesAndConsoleWithOneTwoAndFifteenThreads) {
  const int nlag = 4;
  const std::vector<double> x = series(5000 + nlag);
  ControlSpec spec;
  spec.ntobs = 5000;
  spec.nlag = nlag;
  spec.hmin = 5;
  spec.hmax = 7;
  spec.lesw = 1;
  spec.maxit = 100;
  spec.parsw = 1;
  spec.fitsw = 1;
  spec.dersw = 1;
  const std::string data = test::dataText(x, nlag);
  const Outcome one = runWith("1", spec, data);
  ASSERT_EQ(one.status, 0) << one.console;
  ASSERT_NE(one.report.find("Hiddens"), std::string::npos) << one.report;
  for (const char* k : {"2", "15"}) {
    SCOPED_TRACE(k);
    const Outcome more = runWith(k, spec, data);
    EXPECT_EQ(more.status, one.status);
    EXPECT_EQ(more.console, one.console);
    EXPECT_EQ(more.report, one.report);
    EXPECT_EQ(more.param, one.param);
    EXPECT_EQ(more.fitted, one.fitted);
    EXPECT_EQ(more.deriv, one.deriv);
  }
}

}  // namespace
}  // namespace tarno
