// std::exp's bits at vector speed: x = k ln2/128 + r, exp(x) = 2^(k/128) e^r with
// the table value in two parts, and a rounding test that sends doubtful cases on.
#include "network/exact_exp.h"

#include <bit>
#include <cmath>

#include "core/isa_level.h"

namespace tarno {

namespace {

// One kernel per instruction-set level, chosen once at start-up from what the
// processor supports. Without vector gathers from the table the evaluation
// is slower than std::exp, so below x86-64-v3, and on other processors than
// x86-64, std::exp does it all.
using Kernel = void (*)(int32_t n, const double* x, double* y, int64_t* bad);

void kernelBase(int32_t n, const double* x, double* y, int64_t* bad) {
  for (int32_t k = 0; k < n; ++k) {
    y[k] = std::exp(x[k]);
    bad[k] = 0;
  }
}

#if defined(__x86_64__)
constexpr int32_t tabbits = 7;
constexpr int32_t tabsize = 1 << tabbits;
constexpr double invln2n = 184.6649652337873;     // 128 / ln 2
constexpr double shift = 6755399441055744.0;       // 1.5 * 2^52: x + shift rounds x to an integer
constexpr double ln2hin = 0x1.62e42fefc0000p-8;    // ln2 / 128 to 35 bits: k * ln2hin is exact
constexpr double ln2lon = -1.0082281460997769e-13;  // ln2 / 128 - ln2hin
constexpr double c2 = 1.0 / 2.0, c3 = 1.0 / 6.0, c4 = 1.0 / 24.0, c5 = 1.0 / 120.0, c6 = 1.0 / 720.0;
constexpr double bound = 700.0;  // beyond: std::exp (results near overflow or subnormal)
// How far, in units of 2^-52 (the last place of a table value), a value may
// lie from std::exp's rounding boundary before std::exp must decide: std::exp
// rounds a value within (1.11 + 0.25) / 128 + 2^-13 of these units of the
// exponential (its stated bound, with or without fused multiply-adds), and
// ours lies within 2^-11 of them (the table, checked against quadruple
// precision to 2^-64 relative; every other rounding adds less than 10^-4).
constexpr double margin = 0.0125 * 0x1p-52;
constexpr uint64_t expmask = 0x7ff0000000000000ULL;
constexpr uint64_t manmask = 0x000fffffffffffffULL;

// 2^(i/128) = hi[i] + lo[i] to 2^-64 relative, from long double arithmetic.
struct PowerTable {
  double hi[tabsize];
  double lo[tabsize];
  PowerTable() {
    for (int32_t i = 0; i < tabsize; ++i) {
      const long double v = exp2l(static_cast<long double>(i) / tabsize);
      hi[i] = static_cast<double>(v);
      lo[i] = static_cast<double>(v - hi[i]);
    }
  }
};

const PowerTable table;

// y[k] for every k; bad[k] = 1 where y[k] is not certain and std::exp must
// decide. Plain IEEE operations in a fixed order, no contraction but the one
// fused product that splits th r exactly: the decisions, not the bits, depend
// on the evaluation, so every level gives std::exp's bits. Inlined into each
// level's kernel (both have fused multiply-adds).
[[gnu::always_inline]] inline void fastexp(int32_t n, const double* __restrict x, double* __restrict y,
                                           int64_t* __restrict bad) {
  const uint64_t shiftbits = std::bit_cast<uint64_t>(shift);
  for (int32_t k = 0; k < n; ++k) {
    const double xk = x[k];
    // kn ln2/128 nearest x; x - kn ln2/128 = r + rr, |r| <= ln2/256 roughly:
    // xk - kn ln2hin is exact, kn ln2lon within 2^-79, and rr is the
    // rounding error of r (exact where |rh| >= |rl|, below 2^-77 elsewhere).
    const double kd = xk * invln2n + shift;
    const uint64_t kbits = std::bit_cast<uint64_t>(kd);
    const double kn = kd - shift;
    const double rh = xk - kn * ln2hin;
    const double rl = -(kn * ln2lon);
    const double r = rh + rl;
    const double rr = (rh - r) + rl;
    const int64_t i = static_cast<int64_t>(kbits & (tabsize - 1));
    // q = e^r - 1 - r, Taylor to degree 6 (the next term is below 2^-71).
    const double r2 = r * r;
    const double q = r2 * ((c2 + r * c3) + r2 * ((c4 + r * c5) + r2 * c6));
    // (th + tl) e^(r + rr) = th + a + b: a = th r with its rounding error
    // ae exact, b the small rest (|b| < 2^-16, its roundings below 2^-67).
    const double th = table.hi[i];
    const double tl = table.lo[i];
    const double a = th * r;
    const double ae = std::fma(th, r, -a);
    const double b = th * (q + rr) + ((tl + tl * r) + ae);
    // th + a + b = d + f, |f| <= half d's last place, by two exact splits
    // (th is the larger of th and a, c the larger of c and e).
    const double c = th + a;
    const double e = (a - (c - th)) + b;
    const double d = c + e;
    const double f = e - (d - c);
    // d times 2^floor(k/128), an exact scaling for |x| <= bound.
    const uint64_t scale = (((kbits >> tabbits) - (shiftbits >> tabbits) + 1023) << 52);
    y[k] = d * std::bit_cast<double>(scale);
    // Half the last place of d; a power of two has a narrower interval below it.
    const uint64_t dbits = std::bit_cast<uint64_t>(d);
    const double half = std::bit_cast<double>(dbits & expmask) * 0x1p-53;
    // No branch, so that the loop vectorises.
    const int64_t far = static_cast<int64_t>(!(std::fabs(xk) <= bound));  // NaN too
    const int64_t near = static_cast<int64_t>(std::fabs(f) > half - margin);
    bad[k] = far | near | static_cast<int64_t>((dbits & manmask) == 0);
  }
}

__attribute__((target("arch=x86-64-v3"))) void kernelV3(int32_t n, const double* x, double* y, int64_t* bad) {
  fastexp(n, x, y, bad);
}

__attribute__((target("arch=x86-64-v4"))) void kernelV4(int32_t n, const double* x, double* y, int64_t* bad) {
  fastexp(n, x, y, bad);
}
#endif

Kernel chooseKernel() {
#if defined(__x86_64__)
  const IsaLevel level = isaLevel();
  if (level == IsaLevel::v4) return kernelV4;
  if (level == IsaLevel::v3) return kernelV3;
#endif
  return kernelBase;
}

const Kernel kernel = chooseKernel();

}  // namespace

void exactExp(int32_t n, const double* x, double* y) {
  int64_t bad[expchunk];
  kernel(n, x, y, bad);
  for (int32_t k = 0; k < n; ++k) {
    if (bad[k] != 0) y[k] = std::exp(x[k]);
  }
}

}  // namespace tarno
