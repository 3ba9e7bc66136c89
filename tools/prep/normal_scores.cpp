// Normal scores of ranks: the standard normal quantiles of (i + 1/2) / n,
// made of the plain arithmetic operations alone, the same bits on every machine.
#include "normal_scores.h"

#include <cmath>

namespace tarno::prep {

double plainLog(double x) {
  constexpr double ln2 = 0.69314718055994530942;
  constexpr double rootHalf = 0.70710678118654752440;
  int e = 0;
  double m = std::frexp(x, &e);  // exact: x = m 2^e, m in [1/2, 1)
  if (m < rootHalf) {
    m *= 2.0;
    --e;
  }
  // |z| <= 0.172, so z^25 / 25 is below 1e-20.
  const double z = (m - 1.0) / (m + 1.0);
  const double z2 = z * z;
  double sum = 0.0;
  for (int k = 12; k >= 0; --k) sum = 1.0 / double(2 * k + 1) + z2 * sum;
  return double(e) * ln2 + 2.0 * z * sum;
}

double normalQuantile(double p) {
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                 1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                 6.680131188771972e+01, -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                 -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                 3.754408661907416e+00};
  constexpr double low = 0.02425;
  const auto tail = [&](double q) {
    const double r = std::sqrt(-2.0 * plainLog(q));
    return (((((c[0] * r + c[1]) * r + c[2]) * r + c[3]) * r + c[4]) * r + c[5]) /
           ((((d[0] * r + d[1]) * r + d[2]) * r + d[3]) * r + 1.0);
  };
  if (p < low) return tail(p);
  if (p > 1.0 - low) return -tail(1.0 - p);
  const double q = p - 0.5, r = q * q;
  return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
         (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
}

std::vector<double> normalScores(size_t n) {
  std::vector<double> s(n);
  // The upper half mirrors the lower one, so the scores are symmetric exactly.
  for (size_t i = 0; i < (n + 1) / 2; ++i) {
    s[i] = normalQuantile((double(i) + 0.5) / double(n));
    s[n - 1 - i] = -s[i];
  }
  if (n % 2 == 1) s[n / 2] = 0.0;
  return s;
}

}  // namespace tarno::prep
