// The random search: the tries it draws, the one it keeps, the starting-value
// block of the parameter file and the normal-likelihood message.
#include "estimate/random_start.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "network/network.h"
#include "numlib/random_normal.h"
#include "state/run_state.h"
#include "support/console.h"
#include "support/files.h"
#include "support/scratch.h"
#include "support/series.h"

namespace tarno {
namespace {

using test::freeReals;
using test::ScratchDir;
using test::setNetwork;

// ntobs observations of two lagged inputs with a smooth target.
void setSeries(int32_t ntobs, int32_t nq) {
  std::vector<std::vector<double>> rows;
  std::vector<double> y;
  for (int32_t t = 0; t < ntobs; ++t) {
    rows.push_back({std::sin(0.3 * t), std::cos(0.7 * t)});
    y.push_back(0.5 * std::sin(0.3 * t) - 0.2 * std::cos(0.7 * t) * std::sin(0.3 * t));
  }
  setNetwork(nq, rows, y);
  rset.parsw = 0;
  rset.iseed = 4711;
  rset.NTRY = 50;
}

// The 50 tries drawn after seeding, replayed: the weights of try k are
// deviates 501..500+nw of its draw of nw + 500.
std::vector<std::vector<double>> tries() {
  const int32_t nw = shape.nw;
  std::vector<std::vector<double>> out;
  std::vector<double> draw(nw + 500);
  setSeed(rset.iseed);
  for (int32_t k = 0; k < 50; ++k) {
    DRNNOR(nw + 500, draw.data());
    out.emplace_back(draw.begin() + 500, draw.end());
  }
  return out;
}

double mseOf(const std::vector<double>& w) {
  std::vector<double> f(ser.ntobs);
  NLSFCN(ser.ntobs, shape.nw, w.data(), f.data());
  double s = 0.0;
  for (double e : f) s += e * e;
  return s / ser.ntobs;
}

std::vector<double> kept() { return std::vector<double>(wfit, wfit + shape.nw); }

TEST(RandomStart, KeepsTheFirstTryWithTheSmallestMse) {
  setSeries(60, 2);
  const auto all = tries();
  size_t best = 0;
  for (size_t k = 1; k < all.size(); ++k)
    if (mseOf(all[k]) < mseOf(all[best])) best = k;
  RNDSTA();
  EXPECT_EQ(kept(), all[best]);
}

TEST(RandomStart, FiftyTriesWhateverTheControlFileSays) {
  setSeries(60, 1);
  RNDSTA();
  const auto reference = kept();
  for (int32_t ntry : {5, 500}) {
    rset.NTRY = ntry;
    RNDSTA();
    EXPECT_EQ(kept(), reference) << "NTRY " << ntry;
  }
}

TEST(RandomStart, EveryHiddenUnitCountStartsFromTheSeed) {
  setSeries(60, 1);
  RNDSTA();
  const auto one = kept();
  setSeries(60, 3);
  RNDSTA();
  setSeries(60, 1);
  RNDSTA();
  EXPECT_EQ(kept(), one);
}

TEST(RandomStart, NoTryBelowTheInitialBestStartsFromTheFirstTry) {
  setSeries(60, 2);
  for (int32_t t = 0; t < 60; ++t) ser.y[t] = 1.0e7;  // every MSE is about 1e14
  const auto all = tries();
  RNDSTA();
  EXPECT_EQ(kept(), all[0]);
}

TEST(RandomStart, ExactFitWritesTheLikelihoodMessage) {
  setSeries(60, 2);
  testing::internal::CaptureStdout();
  RNDSTA();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // Targets made by the third try's weights: that try scores 0.
  const auto all = tries();
  double act[maxhid];
  for (int32_t t = 0; t < 60; ++t) ser.y[t] = NETOUT(t, all[2].data(), act);
  testing::internal::CaptureStdout();
  RNDSTA();
  // The two texts fill 1 + 35 + 30 columns; the real's 24 do not fit after them.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " cannot calculate normal-likelihood because variance is less than \n"
            "  1.000000000000000E-012\n");
  EXPECT_EQ(kept(), all[2]);
}

TEST(RandomStart, StartingValueBlockOfTheParameterFile) {
  ScratchDir dir;
  setSeries(200, 2);  // nv = 3, nq = 2, nw = 9
  rset.parsw = 1;
  dir.field(rset.parfile, namelen, "param.out");
  parf.create(rset.parfile, namelen);
  RNDSTA();
  parf.flush();
  // The search alone writes nothing: the block goes out with the fitted
  // network's records, and shows the kept try, not what the fit made of it.
  EXPECT_EQ(dir.lines("param.out").size(), 0u);
  const std::vector<double> start(wfit, wfit + 9);
  for (int32_t k = 0; k < 9; ++k) wfit[k] = -1.0;
  writeStartingWeights();
  parf.close();
  rset.parsw = 0;

  const auto lines = dir.lines("param.out");
  ASSERT_EQ(lines.size(), 5u);  // labels, counts, nine weights three to a line
  EXPECT_EQ(lines[0], "  Initial Est.:    ntobs     nv     nq     nw");
  EXPECT_EQ(lines[0].size(), 45u);
  EXPECT_EQ(lines[1], std::string(17, ' ') + "    200      3      2      9");
  const auto w = freeReals({lines[2], lines[3], lines[4]});
  ASSERT_EQ(w.size(), 9u);
  for (int32_t k = 0; k < 9; ++k) EXPECT_NEAR(w[k], start[k], 1e-14 * std::fabs(start[k])) << k;
}

}  // namespace
}  // namespace tarno
