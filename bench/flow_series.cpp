// flow-series: the Lorenz or Roessler x coordinate (RK4, tests/support) sampled
// every DT, N values one a line, for the validation studies of bench/validate-reversal.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/series.h"

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "lorenz") != 0 && std::strcmp(argv[1], "rossler") != 0)) {
    std::fprintf(stderr, "Usage: flow-series lorenz|rossler DT N\n");
    return 1;
  }
  const double dt = std::atof(argv[2]);
  const int n = std::atoi(argv[3]);
  if (!(dt > 0.0) || n < 1) {
    std::fprintf(stderr, "flow-series: DT must be positive and N at least 1\n");
    return 1;
  }
  const bool lorenz = std::strcmp(argv[1], "lorenz") == 0;
  const auto x = lorenz ? tarno::test::lorenzX(n, dt) : tarno::test::rosslerX(n, dt);
  std::printf("# %s x, RK4 in steps of at most 0.01, sampled every %s, %d values after 2000 dropped\n", argv[1], argv[2], n);
  for (double v : x) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::printf("%s\n", std::string(buf, r.ptr).c_str());
  }
  return 0;
}
