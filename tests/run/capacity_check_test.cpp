// The capacity checks and the smallest-count checks: which message a set of
// counts gets, in which order, and the shape of the largest network otherwise.
#include "run/capacity_check.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/run_stop.h"
#include "support/console.h"
#include "support/files.h"
#include "support/scratch.h"

namespace tarno {
namespace {

using test::readFile;
using test::redirectConsole;
using test::WorkDir;

RunSettings counts(int32_t ntobs, int32_t nlag, int32_t hmin, int32_t hmax) {
  RunSettings s{};
  s.ntobs = ntobs;
  s.nlag = nlag;
  s.hmin = hmin;
  s.hmax = hmax;
  return s;
}

TEST(CapacityCheck, CountsWithinTheCapacitiesPass) {
  const struct {
    int32_t ntobs, nlag, hmin, hmax;
    int32_t nv, nw;
  } cases[] = {
      {7000, 20, 0, 20, 21, 441},   // every capacity reached exactly
      {1, 1, 0, 146, 2, 439},       // the most hidden units the weight check admits
      {10, 3, 5, 2, 4, 11},         // hmin > hmax: the largest network is the hmax one
      {10, 3, 0, 0, 4, 1},
      {10, 3, 0, -1, 4, -4},        // no network at all
      {1, 20, 0, INT32_MIN, 21, INT32_MIN},  // held to the 4-byte range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ntobs << " " << c.nlag << " " << c.hmin << " " << c.hmax);
    shape = NetShape{};
    CHKCAP(counts(c.ntobs, c.nlag, c.hmin, c.hmax));
    EXPECT_EQ(shape.nv, c.nv);
    EXPECT_EQ(shape.nq, c.hmax);
    EXPECT_EQ(shape.nw, c.nw);
  }
}

TEST(CapacityCheck, FirstFailingCheckStopsWithItsMessage) {
  const struct {
    int32_t ntobs, nlag, hmin, hmax;
    const char* console;
  } cases[] = {
      {8000, 3, 1, 2,
       "  Program stop. Too many observations!\n"
       "  Total obs:        8000 Max obs:        7000\n"},
      // Only the first failing check speaks.
      {7001, 25, -1, 500,
       "  Program stop. Too many observations!\n"
       "  Total obs:        7001 Max obs:        7000\n"},
      {100, 21, 1, 2,
       "  Program stop. Too many inputs!\n"
       "  Total inputs:          21 Max input:          20\n"},
      {100, 20, 1, 21,
       "  Program stop. Too many weights!\n"
       "     Reduce the number of inputs or hiddens.\n"
       "  Total weights:         463 Max weights:         441\n"},
      {100, 1, 1, 147,
       "  Program stop. Too many weights!\n"
       "     Reduce the number of inputs or hiddens.\n"
       "  Total weights:         442 Max weights:         441\n"},
      // hmin > hmax: the check uses hmax alone.
      {100, 20, 40, 30,
       "  Program stop. Too many weights!\n"
       "     Reduce the number of inputs or hiddens.\n"
       "  Total weights:         661 Max weights:         441\n"},
      // Counts that wrap a 4-byte product: 200000000 * 22 + 1 and (2^31 - 1) * 22 + 1.
      {100, 20, 1, 200000000,
       "  Program stop. Too many weights!\n"
       "     Reduce the number of inputs or hiddens.\n"
       "  Total weights:  4400000001 Max weights:         441\n"},
      {100, 20, 1, INT32_MAX,
       "  Program stop. Too many weights!\n"
       "     Reduce the number of inputs or hiddens.\n"
       "  Total weights: 47244640235 Max weights:         441\n"},
      // (-2^31) * (-2^31 + 2) - 2^31 + 1 has 19 digits: no room in 12 columns.
      {100, INT32_MIN, 1, INT32_MIN,
       "  Program stop. Too many weights!\n"
       "     Reduce the number of inputs or hiddens.\n"
       "  Total weights:************ Max weights:         441\n"},
      // The smallest counts, after every capacity check.
      {0, 3, 1, 2,
       "  Program stop. Too few observations!\n"
       "  Total obs:           0 Min obs:           1\n"},
      {-5, 0, -1, 2,
       "  Program stop. Too few observations!\n"
       "  Total obs:          -5 Min obs:           1\n"},
      {-5, 25, 1, 2,
       "  Program stop. Too many inputs!\n"
       "  Total inputs:          25 Max input:          20\n"},
      {100, 0, 1, 2,
       "  Program stop. Too few inputs!\n"
       "  Total inputs:           0 Min input:           1\n"},
      {100, -3, -1, 2,
       "  Program stop. Too few inputs!\n"
       "  Total inputs:          -3 Min input:           1\n"},
      {100, 3, -1, 2,
       "  Program stop. Negative number of hiddens!\n"
       "  Smallest hiddens:          -1 Min hiddens:           0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ntobs << " " << c.nlag << " " << c.hmin << " " << c.hmax);
    WorkDir dir;
    EXPECT_EXIT(
        {
          redirectConsole("console.txt");
          CHKCAP(counts(c.ntobs, c.nlag, c.hmin, c.hmax));
        },
        testing::ExitedWithCode(exitStop), "");
    EXPECT_EQ(readFile("console.txt"), c.console);
  }
}

}  // namespace
}  // namespace tarno
