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

// One thread fits one network after another. With more, a run of large
// networks splits each fit over row blocks, and a run of many small networks
// fits them at once, each on a thread of its own, its records written in
// count order: both give the one-thread bytes.
TEST(Determinism, SameFilesAndConsoleWithOneTwoAndFifteenThreads) {
  struct Case {
    const char* name;
    int ntobs, nlag, hmin, hmax;
  };
  const Case cases[] = {
      {"large networks, row blocks", 5000, 4, 5, 7},
      {"small networks at once, with the empty pass 0", 1500, 2, 0, 6},
      {"at once, the larger fits refused (fewer observations than weights)", 40, 2, 8, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> x = series(c.ntobs + c.nlag);
    ControlSpec spec;
    spec.ntobs = c.ntobs;
    spec.nlag = c.nlag;
    spec.hmin = c.hmin;
    spec.hmax = c.hmax;
    spec.lesw = 1;
    spec.maxit = 100;
    spec.parsw = 1;
    spec.fitsw = 1;
    spec.dersw = 1;
    const std::string data = test::dataText(x, c.nlag);
    const Outcome one = runWith("1", spec, data);
    ASSERT_EQ(one.status, exitOk) << one.console;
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
}

}  // namespace
}  // namespace tarno
