// Whole-program runs with the exponents switched on, on chaotic series with
// known spectra: the logistic map (one lag) and the Henon map (two lags).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/control_text.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/series.h"

namespace tarno {
namespace {

using test::ControlSpec;
using test::ProcessRun;
using test::ScratchDir;
using test::splitLines;

// The number that starts at column pos + 1 of a record; NaN when there is none.
double valueAt(const std::string& s, size_t pos) {
  if (pos >= s.size()) return std::nan("");
  char* end = nullptr;
  const double v = std::strtod(s.c_str() + pos, &end);
  return end == s.c_str() + pos ? std::nan("") : v;
}

std::string fixed17(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%17.7f", v);
  return buf;
}

// One fitted network as the report shows it: hidden units, SIC, exponents.
struct NetBlock {
  int hiddens;
  double sic;
  std::vector<double> lambda;
};

// Reads the summary lines and the exponent block that follows each of them,
// checking every record of the block against its layout: the header, then per
// exponent its record and one error or "NA" record per kernel (1 + 4 nlag
// records), then the empty record that ends the network's part. The lines of
// every block are appended to blockLines.
std::vector<NetBlock> readBlocks(const std::vector<std::string>& lines, int nlag, bool emptyAfter,
                                 std::vector<std::string>& blockLines) {
  const char* labels[3] = {"HAC Std Error (Newey/West)   ", "HAC Std Error (Parzen)       ",
                           "HAC Std Error (Quad. Spect.) "};
  std::vector<NetBlock> nets;
  for (size_t n = 0; n < lines.size(); ++n) {
    if (lines[n].rfind("  Hiddens", 0) != 0) continue;
    NetBlock net{};
    net.hiddens = static_cast<int>(valueAt(lines[n], 9));
    net.sic = valueAt(lines[n], lines[n].find("SIC =") + 5);
    size_t k = n + 1;
    if (k >= lines.size() || lines[k] != "     Lyapunov Exponents:") {
      ADD_FAILURE() << "no exponent block after: " << lines[n];
      return nets;
    }
    blockLines.push_back(lines[k++]);
    for (int i = 1; i <= nlag; ++i) {
      if (k + 4 > lines.size()) {
        ADD_FAILURE() << "block cut short after: " << lines[n];
        return nets;
      }
      const std::string& e = lines[k++];
      char head[32];
      std::snprintf(head, sizeof head, "        lambda(%2d) = ", i);
      const double v = valueAt(e, 33);
      EXPECT_EQ(e, std::string(head) + std::string(12, ' ') + fixed17(v));
      net.lambda.push_back(v);
      blockLines.push_back(e);
      for (const char* label : labels) {
        const std::string& s = lines[k++];
        const std::string lead = std::string(11, ' ') + label;
        if (s == lead + std::string(13, ' ') + "NA") {
          blockLines.push_back(s);
          continue;
        }
        const double se = valueAt(s, 45);
        EXPECT_GT(se, 0.0) << s;
        EXPECT_EQ(s, lead + std::string(5, ' ') + fixed17(se));
        blockLines.push_back(s);
      }
    }
    if (emptyAfter) {
      EXPECT_TRUE(k < lines.size() && lines[k].empty()) << "no empty record after the block";
    }
    nets.push_back(net);
  }
  return nets;
}

// Runs tarno on the series with nlag lags and hidden units 1..hmax, lesw = 1;
// checks the exit status, the blocks of the report and of the console (the same
// records in the same order), and returns what the report shows.
std::vector<NetBlock> runWithExponents(const std::vector<double>& series, int nlag, int hmax) {
  ScratchDir dir;
  ControlSpec spec;
  spec.ntobs = static_cast<int>(series.size()) - nlag;
  spec.nlag = nlag;
  spec.hmin = 1;
  spec.hmax = hmax;
  spec.lesw = 1;
  spec.maxit = 500;
  dir.put("control.ctl", test::controlText(spec));
  dir.put(spec.datafile, test::dataText(series, nlag));
  const ProcessRun run = test::runTarno(dir, {"control.ctl"});
  EXPECT_EQ(run.status, exitOk) << run.out;

  std::vector<std::string> fromReport, fromConsole;
  const std::vector<NetBlock> nets = readBlocks(splitLines(dir.get(spec.outfile)), nlag, true, fromReport);
  const std::vector<NetBlock> onConsole = readBlocks(splitLines(run.out), nlag, false, fromConsole);
  EXPECT_EQ(nets.size(), static_cast<size_t>(hmax));
  EXPECT_EQ(onConsole.size(), nets.size());
  EXPECT_EQ(fromReport.size(), static_cast<size_t>(hmax * (1 + 4 * nlag)));
  EXPECT_EQ(fromConsole, fromReport);
  for (const NetBlock& n : nets) {
    std::printf("  hiddens %d: SIC %.4f, exponents", n.hiddens, n.sic);
    for (double v : n.lambda) std::printf(" %.7f", v);
    std::printf("\n");
  }
  return nets;
}

// The network with the smallest SIC.
const NetBlock& bestBySic(const std::vector<NetBlock>& nets) {
  size_t best = 0;
  for (size_t i = 1; i < nets.size(); ++i) {
    if (nets[i].sic < nets[best].sic) best = i;
  }
  return nets[best];
}

// x(t+1) = 4 x(t) (1 - x(t)): exponent ln 2. 1000 observations; the exponent of
// the best network lies within about two HAC standard errors (0.012 to 0.015
// at this length) of ln 2.
TEST(LyapunovProgram, LogisticMapOneLag) {
  std::vector<double> x = {0.3};
  for (int t = 0; t < 100; ++t) x[0] = 4.0 * x[0] * (1.0 - x[0]);
  while (x.size() < 1001) x.push_back(4.0 * x.back() * (1.0 - x.back()));
  const std::vector<NetBlock> nets = runWithExponents(x, 1, 4);
  ASSERT_FALSE(nets.empty());
  const NetBlock& best = bestBySic(nets);
  ASSERT_EQ(best.lambda.size(), 1u);
  EXPECT_NEAR(best.lambda[0], std::log(2.0), 0.03) << "hiddens " << best.hiddens;
}

// x(t+1) = 1 - 1.4 x(t)^2 + 0.3 x(t-1): exponents about 0.419 and -1.623, whose
// sum is ln 0.3 (the map contracts areas by 0.3 at every step). 1500
// observations; HAC errors about 0.011 at this length.
TEST(LyapunovProgram, HenonMapTwoLags) {
  const std::vector<double> x = test::henonOrbit(1502);
  const std::vector<NetBlock> nets = runWithExponents(x, 2, 4);
  ASSERT_FALSE(nets.empty());
  const NetBlock& best = bestBySic(nets);
  ASSERT_EQ(best.lambda.size(), 2u);
  EXPECT_NEAR(best.lambda[0], 0.419, 0.03) << "hiddens " << best.hiddens;
  EXPECT_NEAR(best.lambda[1], -1.623, 0.03) << "hiddens " << best.hiddens;
  EXPECT_NEAR(best.lambda[0] + best.lambda[1], std::log(0.3), 0.01) << "hiddens " << best.hiddens;
}

}  // namespace
}  // namespace tarno
