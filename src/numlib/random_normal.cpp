// The minimal standard generator in 4-byte integers by Schrage's decomposition,
// and normal deviates from it through the inverse normal of AS 241.
#include "numlib/random_normal.h"

#include <chrono>
#include <cmath>

namespace tarno {

namespace {

constexpr int32_t rnmod = 2147483647;  // 2^31 - 1
constexpr int32_t rnmul = 16807;
constexpr int32_t rnq = 127773;        // rnmod / rnmul
constexpr int32_t rnr = 2836;          // rnmod % rnmul
constexpr double rnscale = 4.656612875245797e-10;  // the double nearest to 1 / (2^31 - 1)

thread_local int32_t rnstate = 0;  // 0: never seeded; one generator for each thread that fits

// A state in 1..2^31 - 2 from the system clock's nanoseconds.
int32_t clockState() {
  const auto ns = std::chrono::system_clock::now().time_since_epoch().count();
  const int64_t v = static_cast<int64_t>(ns) % (rnmod - 1);
  return static_cast<int32_t>(v < 0 ? -v : v) + 1;
}

}  // namespace

void setSeed(int32_t iseed) {
  if (iseed >= 1 && iseed <= rnmod - 1) {
    rnstate = iseed;
  } else if (iseed == 0) {
    rnstate = clockState();
  }
}

// Schrage: 16807 x = 16807 (x mod q) - r (x div q) modulo 2^31 - 1, where both
// products stay below 2^31.
double uniformDeviate() {
  if (rnstate == 0) rnstate = clockState();
  int32_t x = rnmul * (rnstate % rnq) - rnr * (rnstate / rnq);
  if (x < 0) x += rnmod;
  rnstate = x;
  return x * rnscale;
}

// AS 241 (Wichura, 1988), normalQuantile: rational approximations in three regions,
// |p - 0.5| <= 0.425, then r = sqrt(-ln(min(p, 1 - p))) up to 5, and beyond.
double normalQuantile(double p) {
  constexpr double split1 = 0.425, split2 = 5.0;
  constexpr double const1 = 0.180625, const2 = 1.6;
  constexpr double a0 = 3.3871328727963666080e0, a1 = 1.3314166789178437745e+2,
                   a2 = 1.9715909503065514427e+3, a3 = 1.3731693765509461125e+4,
                   a4 = 4.5921953931549871457e+4, a5 = 6.7265770927008700853e+4,
                   a6 = 3.3430575583588128105e+4, a7 = 2.5090809287301226727e+3;
  constexpr double b1 = 4.2313330701600911252e+1, b2 = 6.8718700749205790830e+2,
                   b3 = 5.3941960214247511077e+3, b4 = 2.1213794301586595867e+4,
                   b5 = 3.9307895800092710610e+4, b6 = 2.8729085735721942674e+4,
                   b7 = 5.2264952788528545610e+3;
  constexpr double c0 = 1.42343711074968357734e0, c1 = 4.63033784615654529590e0,
                   c2 = 5.76949722146069140550e0, c3 = 3.64784832476320460504e0,
                   c4 = 1.27045825245236838258e0, c5 = 2.41780725177450611770e-1,
                   c6 = 2.27238449892691845833e-2, c7 = 7.74545014278341407640e-4;
  constexpr double d1 = 2.05319162663775882187e0, d2 = 1.67638483018380384940e0,
                   d3 = 6.89767334985100004550e-1, d4 = 1.48103976427480074590e-1,
                   d5 = 1.51986665636164571966e-2, d6 = 5.47593808499534494600e-4,
                   d7 = 1.05075007164441684324e-9;
  constexpr double e0 = 6.65790464350110377720e0, e1 = 5.46378491116411436990e0,
                   e2 = 1.78482653991729133580e0, e3 = 2.96560571828504891230e-1,
                   e4 = 2.65321895265761230930e-2, e5 = 1.24266094738807843860e-3,
                   e6 = 2.71155556874348757815e-5, e7 = 2.01033439929228813265e-7;
  constexpr double f1 = 5.99832206555887937690e-1, f2 = 1.36929880922735805310e-1,
                   f3 = 1.48753612908506148525e-2, f4 = 7.86869131145613259100e-4,
                   f5 = 1.84631831751005468180e-5, f6 = 1.42151175831644588870e-7,
                   f7 = 2.04426310338993978564e-15;

  const double q = p - 0.5;
  if (std::fabs(q) <= split1) {
    const double r = const1 - q * q;
    return q * (((((((a7 * r + a6) * r + a5) * r + a4) * r + a3) * r + a2) * r + a1) * r + a0) /
           (((((((b7 * r + b6) * r + b5) * r + b4) * r + b3) * r + b2) * r + b1) * r + 1.0);
  }
  double r = q < 0.0 ? p : 1.0 - p;
  r = std::sqrt(-std::log(r));
  double x;
  if (r <= split2) {
    r = r - const2;
    x = (((((((c7 * r + c6) * r + c5) * r + c4) * r + c3) * r + c2) * r + c1) * r + c0) /
        (((((((d7 * r + d6) * r + d5) * r + d4) * r + d3) * r + d2) * r + d1) * r + 1.0);
  } else {
    r = r - split2;
    x = (((((((e7 * r + e6) * r + e5) * r + e4) * r + e3) * r + e2) * r + e1) * r + e0) /
        (((((((f7 * r + f6) * r + f5) * r + f4) * r + f3) * r + f2) * r + f1) * r + 1.0);
  }
  return q < 0.0 ? -x : x;
}

void DRNNOR(int32_t nr, double* r) {
  for (int32_t k = 0; k < nr; ++k) r[k] = normalQuantile(uniformDeviate());
}

}  // namespace tarno
