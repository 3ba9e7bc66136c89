// Whole-program runs of the fit: a range starting at 0, the refused fit, one
// iteration, the derivatives file's line rules, and a report file removed
// while the run goes on.
#include <gtest/gtest.h>

#include <cmath>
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

std::vector<double> reals(const std::string& line) {
  std::vector<double> v;
  std::istringstream in(line);
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// The observations that dataText(series, nlag) makes: target x_t and lagged
// inputs x_{t-1}..x_{t-nlag} for t = nlag+1..N.
struct Observations {
  std::vector<double> y;
  std::vector<std::vector<double>> lags;
  Observations(const std::vector<double>& x, int nlag) {
    for (size_t t = nlag; t < x.size(); ++t) {
      y.push_back(x[t]);
      std::vector<double> row;
      for (int m = 1; m <= nlag; ++m) row.push_back(x[t - m]);
      lags.push_back(row);
    }
  }
};

// A network written out plainly from its weights (bias, output weights, then
// one block per hidden unit: bias, lag weights): output and lag derivatives.
struct Net {
  std::vector<double> w;
  int nq, nv;
  double out(const std::vector<double>& lags, std::vector<double>* d = nullptr) const {
    double yhat = w[0];
    if (d) d->assign(nv - 1, 0.0);
    for (int j = 0; j < nq; ++j) {
      const double* g = &w[1 + nq + j * nv];
      double s = g[0];
      for (int m = 1; m < nv; ++m) s += g[m] * lags[m - 1];
      const double a = 1.0 / (1.0 + std::exp(-s));
      yhat += w[1 + j] * a;
      if (d)
        for (int m = 1; m < nv; ++m) (*d)[m - 1] += w[1 + j] * a * (1.0 - a) * g[m];
    }
    return yhat;
  }
  double mse(const Observations& obs) const {
    double s = 0.0;
    for (size_t t = 0; t < obs.y.size(); ++t) {
      const double e = obs.y[t] - out(obs.lags[t]);
      s += e * e;
    }
    return s / obs.y.size();
  }
};

// One block of the parameter file: the label record, the counts record and
// the weight records, starting at line n.
struct ParBlock {
  std::string labels, counts;
  std::vector<std::string> weightLines;
  std::vector<double> weights;
};

std::vector<ParBlock> parBlocks(const std::vector<std::string>& lines) {
  std::vector<ParBlock> blocks;
  size_t n = 0;
  while (n + 1 < lines.size()) {
    ParBlock b;
    b.labels = lines[n];
    b.counts = lines[n + 1];
    const int nw = int(reals(b.counts).at(3));
    n += 2;
    while (int(b.weights.size()) < nw && n < lines.size()) {
      b.weightLines.push_back(lines[n]);
      for (double v : reals(lines[n])) b.weights.push_back(v);
      ++n;
    }
    blocks.push_back(b);
  }
  return blocks;
}

// The counts record (17X,10(1X,I6)) of ntobs, nv, nq, nw.
std::string countsRecord(int ntobs, int nv, int nq, int nw) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%17s%7d%7d%7d%7d", "", ntobs, nv, nq, nw);
  return buf;
}

// The value of a summary line's MSE or SIC.
double summaryValue(const std::string& line, const char* label) {
  return std::stod(line.substr(line.find(label) + std::string(label).size()));
}

std::vector<std::string> summaries(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.rfind("  Hiddens", 0) == 0) out.push_back(l);
  return out;
}

ControlSpec henonControl(int ntobs, int nlag) {
  ControlSpec c;
  c.ntobs = ntobs;
  c.nlag = nlag;
  return c;
}

TEST(FitProgram, RangeFromZeroFitsOneAndTwoHiddenUnits) {
  ScratchDir dir;
  const auto x = test::henonOrbit(62);
  const Observations obs(x, 2);
  ControlSpec c = henonControl(60, 2);
  c.hmin = 0;
  c.hmax = 2;
  c.parsw = c.fitsw = 1;
  dir.put("control.txt", test::controlText(c));
  dir.put("data.dat", test::dataText(x, 2));
  const ProcessRun run = test::runTarno(dir, {"control.txt"});
  ASSERT_EQ(run.status, exitOk) << run.out;

  // Console: three progress blocks, a summary line after the second and the third.
  const auto con = splitLines(run.out);
  std::vector<size_t> working;
  for (size_t n = 0; n < con.size(); ++n)
    if (con[n] == "  Working ...") working.push_back(n);
  ASSERT_EQ(working.size(), 3u);
  for (size_t n : working) {
    EXPECT_EQ(con[n - 1], "");
    EXPECT_EQ(con[n + 1], "");
  }
  EXPECT_NE(con[working[0] + 2].rfind("  Hiddens", 0), 0u);  // nothing for h = 0
  EXPECT_EQ(con[working[1] + 2].rfind("  Hiddens  1:       MSE = ", 0), 0u);
  EXPECT_EQ(con[working[2] + 2].rfind("  Hiddens  2:       MSE = ", 0), 0u);

  // Report: the same two summary lines, each between empty records.
  const auto rep = splitLines(dir.get("report.out"));
  const auto sums = summaries(rep);
  ASSERT_EQ(sums.size(), 2u);
  EXPECT_EQ(sums, summaries(con));
  for (size_t n = 0; n < rep.size(); ++n) {
    if (rep[n].rfind("  Hiddens", 0) != 0) continue;
    EXPECT_EQ(rep[n - 1], "");
    ASSERT_LT(n + 1, rep.size());
    EXPECT_EQ(rep[n + 1], "");
  }
  EXPECT_EQ(rep.back(), "");

  // Parameter file: starting and fitted blocks for 1 and 2 hidden units.
  const auto blocks = parBlocks(splitLines(dir.get("param.out")));
  ASSERT_EQ(blocks.size(), 4u);
  const int nws[2] = {5, 9};
  for (int b = 0; b < 4; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(blocks[b].labels, b % 2 == 0 ? "  Initial Est.:    ntobs     nv     nq     nw"
                                           : "  NLS Est.:        ntobs     nv     nq     nw");
    EXPECT_EQ(blocks[b].counts, countsRecord(60, 3, b / 2 + 1, nws[b / 2]));
    EXPECT_EQ(blocks[b].weightLines.size(), size_t((nws[b / 2] + 2) / 3));
  }

  // Fitted-values file: per network the headers and 60 records whose values
  // are the targets, the fitted network's outputs and their differences; the
  // summary's MSE is the mean of the squared residuals.
  const auto fit = splitLines(dir.get("fitted.out"));
  ASSERT_EQ(fit.size(), 2u * (3 + 60));
  for (int net = 0; net < 2; ++net) {
    SCOPED_TRACE(net);
    const size_t base = net * 63;
    EXPECT_EQ(fit[base], "");
    EXPECT_EQ(fit[base + 1], std::string("  One-Step Forecast: (Inputs =  3 , Hiddens =  ") + char('1' + net) + ")");
    EXPECT_EQ(fit[base + 2], std::string(15, ' ') + " Y_t           Yhat_t         e_t");
    const Net fitted{blocks[2 * net + 1].weights, net + 1, 3};
    double mse = 0.0;
    for (int t = 0; t < 60; ++t) {
      const auto v = reals(fit[base + 3 + t]);
      ASSERT_EQ(v.size(), 4u);
      EXPECT_EQ(v[0], t + 1);
      EXPECT_NEAR(v[1], obs.y[t], 1e-5 * std::fabs(obs.y[t]) + 1e-12);
      const double yhat = fitted.out(obs.lags[t]);
      EXPECT_NEAR(v[2], yhat, 1e-5 * std::fabs(yhat) + 1e-9);
      mse += v[3] * v[3] / 60;
    }
    const double reported = summaryValue(sums[net], "MSE =");
    EXPECT_NEAR(reported, mse, 1e-4 * mse);
    EXPECT_NEAR(reported, fitted.mse(obs), 1e-4 * reported);
  }
}

TEST(FitProgram, FewerObservationsThanWeightsKeepsTheStartingWeights) {
  ScratchDir dir;
  const auto x = test::henonOrbit(42);
  ControlSpec c = henonControl(40, 2);
  c.hmin = c.hmax = 10;  // nw = 10 * 3 + 10 + 1 = 41
  c.parsw = 1;
  dir.put("control.txt", test::controlText(c));
  dir.put("data.dat", test::dataText(x, 2));
  const ProcessRun run = test::runTarno(dir, {"control.txt"});
  ASSERT_EQ(run.status, exitOk) << run.out;
  const auto blocks = parBlocks(splitLines(dir.get("param.out")));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].counts, countsRecord(40, 3, 10, 41));
  EXPECT_EQ(blocks[1].counts, countsRecord(40, 3, 10, 41));
  EXPECT_EQ(blocks[1].weightLines, blocks[0].weightLines);
  EXPECT_EQ(blocks[1].weights.size(), 41u);
}

TEST(FitProgram, OneIterationImprovesOnTheStartAndNoMore) {
  const auto x = test::henonOrbit(202);
  const Observations obs(x, 2);
  auto fitWith = [&](int maxit, std::vector<ParBlock>& blocks) {
    ScratchDir dir;
    ControlSpec c = henonControl(200, 2);
    c.hmin = c.hmax = 3;
    c.maxit = maxit;
    c.parsw = 1;
    dir.put("control.txt", test::controlText(c));
    dir.put("data.dat", test::dataText(x, 2));
    const ProcessRun run = test::runTarno(dir, {"control.txt"});
    EXPECT_EQ(run.status, exitOk) << run.out;
    blocks = parBlocks(splitLines(dir.get("param.out")));
    EXPECT_EQ(blocks.size(), 2u);
    const auto sums = summaries(splitLines(dir.get("report.out")));
    EXPECT_EQ(sums.size(), 1u);
    return sums.empty() ? NAN : summaryValue(sums[0], "MSE =");
  };
  std::vector<ParBlock> one, hundred;
  const double mse1 = fitWith(1, one);
  const double mse100 = fitWith(100, hundred);
  ASSERT_EQ(one.size(), 2u);
  ASSERT_EQ(hundred.size(), 2u);
  EXPECT_EQ(one[0].weightLines, hundred[0].weightLines);  // the same starting weights
  const double start = Net{one[0].weights, 3, 3}.mse(obs);
  const double reached = Net{one[1].weights, 3, 3}.mse(obs);
  EXPECT_LE(mse1, start * (1.0 + 1e-6));
  EXPECT_NEAR(reached, mse1, 1e-5 * mse1);
  EXPECT_LT(mse100, mse1);
}

// Derivatives records of a run with the exponents on: per observation the
// number and nlag values, five to a line, continuation lines under the first
// line's values; a record that fills its last line exactly is followed by an
// empty line.
class DerivativesFile : public ::testing::TestWithParam<int> {};

TEST_P(DerivativesFile, LinesAndValuesFollowTheLayout) {
  const int nlag = GetParam();
  ScratchDir dir;
  const auto x = test::henonOrbit(60 + nlag);
  const Observations obs(x, nlag);
  ControlSpec c = henonControl(60, nlag);
  c.lesw = c.dersw = c.parsw = 1;
  dir.put("control.txt", test::controlText(c));
  dir.put("data.dat", test::dataText(x, nlag));
  const ProcessRun run = test::runTarno(dir, {"control.txt"});
  ASSERT_EQ(run.status, exitOk) << run.out;

  const auto blocks = parBlocks(splitLines(dir.get("param.out")));
  ASSERT_EQ(blocks.size(), 2u);
  const Net fitted{blocks[1].weights, 1, nlag + 1};
  const auto lines = splitLines(dir.get("deriv.out"));
  const int perRecord = (nlag + 4) / 5 + (nlag % 5 == 0 ? 1 : 0);
  ASSERT_EQ(lines.size(), size_t(2 + 60 * perRecord));
  EXPECT_EQ(lines[0], "");
  char head[64];
  std::snprintf(head, sizeof head, "   Derivatives: (Inputs=%3d , Hiddens =  1)", nlag + 1);
  EXPECT_EQ(lines[1], head);
  for (int t = 0; t < 60; ++t) {
    SCOPED_TRACE(t);
    std::vector<double> d;
    fitted.out(obs.lags[t], &d);
    const size_t first = 2 + t * perRecord;
    char num[16];
    std::snprintf(num, sizeof num, " %6d", t + 1);
    EXPECT_EQ(lines[first].substr(0, 7), num);
    std::vector<double> values = reals(lines[first].substr(7));
    EXPECT_EQ(lines[first].size(), size_t(7 + 14 * std::min(nlag, 5)));
    for (int k = 1; k < perRecord; ++k) {
      const std::string& cont = lines[first + k];
      if (nlag % 5 == 0 && k == perRecord - 1) {
        EXPECT_EQ(cont, "");
        continue;
      }
      EXPECT_EQ(cont.substr(0, 8), std::string(8, ' '));
      for (double v : reals(cont)) values.push_back(v);
    }
    ASSERT_EQ(values.size(), size_t(nlag));
    for (int m = 0; m < nlag; ++m) EXPECT_NEAR(values[m], d[m], 1e-4 * std::fabs(d[m]) + 1e-12) << "lag " << m + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(FitProgram, DerivativesFile, ::testing::Values(5, 7));

TEST(FitProgram, ReportFileRemovedBetweenNetworksStopsAtTheReopen) {
  // The second network (5000 observations, 10 lags, 2 hidden units) takes
  // far longer to fit than the test takes to remove the file once the first
  // summary line is on the console. On one thread, so that the second fit
  // comes after the first summary line (with more, both networks are fitted
  // at once).
  ScratchDir dir;
  const auto x = test::henonOrbit(5010);
  ControlSpec c = henonControl(5000, 10);
  c.hmin = 1;
  c.hmax = 2;
  dir.put("control.txt", test::controlText(c));
  dir.put("data.dat", test::dataText(x, 10));
  test::Launch oneThread;
  oneThread.env.emplace_back("TARNO_THREADS", "1");
  test::Started run = test::startProcess(dir, test::tarnoBinary(), {"control.txt"}, oneThread);
  ASSERT_GT(run.pid, 0);
  bool removed = false;
  const ProcessRun end = test::finish(run, [&](const std::string& line) {
    if (!removed && line.rfind("  Hiddens  1:", 0) == 0) removed = std::remove(dir.path("report.out").c_str()) == 0;
  });
  const std::string& out = end.out;
  ASSERT_TRUE(removed) << out;
  EXPECT_EQ(end.status, exitFileError);
  const auto lines = splitLines(out);
  EXPECT_EQ(lines.back(), "  File error: cannot reopen result file report.out: No such file or directory");
  EXPECT_EQ(summaries(lines).size(), 1u);
  EXPECT_FALSE(dir.has("report.out"));
}

}  // namespace
}  // namespace tarno
