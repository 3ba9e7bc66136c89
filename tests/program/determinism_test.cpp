// Whole-program runs with 1, 2 and 15 threads: the same control and data files
// give byte-identical result files and console output, with the factorisation
// kernels of every instruction-set level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/isa_level.h"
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

// A run with TARNO_THREADS set to threads and TARNO_ISA to level (empty:
// the processor's own).
Outcome runWith(const char* threads, const char* level, const ControlSpec& spec, const std::string& data) {
  ScratchDir dir;
  dir.put("data.dat", data);
  dir.put("run.ctl", test::controlText(spec));
  const test::Launch env = test::withEnv({{"TARNO_THREADS", threads}, {"TARNO_ISA", level}});
  const test::ProcessRun run = test::runProcess(dir, test::tarnoBinary(), {"run.ctl"}, env);
  return Outcome{run.status, run.out, dir.get(spec.outfile), dir.get(spec.parfile), dir.get(spec.fitfile),
                 dir.get(spec.derfile)};
}

void expectSame(const Outcome& more, const Outcome& one) {
  EXPECT_EQ(more.status, one.status);
  EXPECT_EQ(more.console, one.console);
  EXPECT_EQ(more.report, one.report);
  EXPECT_EQ(more.param, one.param);
  EXPECT_EQ(more.fitted, one.fitted);
  EXPECT_EQ(more.deriv, one.deriv);
}

ControlSpec specFor(int ntobs, int nlag, int hmin, int hmax) {
  ControlSpec spec;
  spec.ntobs = ntobs;
  spec.nlag = nlag;
  spec.hmin = hmin;
  spec.hmax = hmax;
  spec.lesw = 1;
  spec.maxit = 100;
  spec.parsw = 1;
  spec.fitsw = 1;
  spec.dersw = 1;
  return spec;
}

// One thread fits one network after another. With more, a run of large
// networks splits each fit over row blocks (and, with threads to spare, each
// factorisation's kernels over teams), and a run of many small networks
// fits them at once, each on a thread of its own, its records written in
// count order: both give the one-thread bytes.
TEST(Determinism, SameFilesAndConsoleWithOneTwoAndFifteenThreads) {
  struct Case {
    const char* name;
    int ntobs, nlag, hmin, hmax;
  };
  const Case cases[] = {
      {"large networks, row blocks", 5000, 4, 5, 7},
      {"145 weights: three row blocks, kernels made by teams of threads", 1500, 10, 12, 12},
      {"small networks at once, with the empty pass 0", 1500, 2, 0, 6},
      {"at once, the larger fits refused (fewer observations than weights)", 40, 2, 8, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ControlSpec spec = specFor(c.ntobs, c.nlag, c.hmin, c.hmax);
    const std::string data = test::dataText(series(c.ntobs + c.nlag), c.nlag);
    const Outcome one = runWith("1", "", spec, data);
    ASSERT_EQ(one.status, exitOk) << one.console;
    ASSERT_NE(one.report.find("Hiddens"), std::string::npos) << one.report;
    for (const char* k : {"2", "15"}) {
      SCOPED_TRACE(k);
      expectSame(runWith(k, "", spec, data), one);
    }
  }
}

// Each copy of the kernels' library gives the same bits on one thread and on
// fifteen; TARNO_ISA holds the run to each level the processor has. Networks
// of up to 127 weights are factored in the lanes' fixed order and give the
// same bits at every level; wider ones use Eigen's blocked kernels, whose
// bits may differ between levels.
TEST(Determinism, KernelsAtEachLevelSameWithOneAndFifteenThreads) {
  const ControlSpec narrow = specFor(5000, 4, 6, 6);  // 37 weights
  const std::string narrowData = test::dataText(series(5004), 4);
  const ControlSpec wide = specFor(1500, 10, 12, 12);  // 145 weights
  const std::string wideData = test::dataText(series(1510), 10);
  const Outcome own = runWith("1", "", narrow, narrowData);
  ASSERT_EQ(own.status, exitOk) << own.console;
  for (IsaLevel l : {IsaLevel::v4, IsaLevel::v3, IsaLevel::base}) {
    if (l > processorLevel()) continue;
    const char* level = isaName(l);
    SCOPED_TRACE(level);
    expectSame(runWith("15", level, narrow, narrowData), own);
    const Outcome one = runWith("1", level, wide, wideData);
    ASSERT_EQ(one.status, exitOk) << one.console;
    expectSame(runWith("15", level, wide, wideData), one);
  }
}

}  // namespace
}  // namespace tarno
