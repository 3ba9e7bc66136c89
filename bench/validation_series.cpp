// validation-series: the series of the validation studies of the time-reversal
// check (bench/validate-reversal), one value a line: the Lorenz or Roessler x
// (RK4, tests/support) sampled every DT, or the Henon map's x.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/series.h"

int main(int argc, char** argv) {
  const bool flow = argc == 4 && (std::strcmp(argv[1], "lorenz") == 0 || std::strcmp(argv[1], "rossler") == 0);
  const bool map = argc == 3 && std::strcmp(argv[1], "henon") == 0;
  if (!flow && !map) {
    std::fprintf(stderr, "Usage: validation-series lorenz|rossler DT N\n       validation-series henon N\n");
    return 1;
  }
  const double dt = flow ? std::atof(argv[2]) : 1.0;
  const int n = std::atoi(argv[argc - 1]);
  if (!(dt > 0.0) || n < 1) {
    std::fprintf(stderr, "validation-series: DT must be positive and N at least 1\n");
    return 1;
  }
  std::vector<double> x;
  if (map) {
    std::printf("# Henon x from (0.1, 0.1), %d values after 100 dropped\n", n);
    x = tarno::test::henonOrbit(n, 0.1, 0.1, 100);
  } else {
    std::printf("# %s x, RK4 in steps of at most 0.01, sampled every %s, %d values after 2000 dropped\n", argv[1],
                argv[2], n);
    x = std::strcmp(argv[1], "lorenz") == 0 ? tarno::test::lorenzX(n, dt) : tarno::test::rosslerX(n, dt);
  }
  for (double v : x) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::printf("%s\n", std::string(buf, r.ptr).c_str());
  }
  return 0;
}
