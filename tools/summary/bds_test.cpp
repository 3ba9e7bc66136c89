// The BDS test of independence of a model's residuals: the correlation
// integrals of embedding dimensions 2 and 3 against those of independence.
#include "bds_test.h"

#include <cmath>
#include <cstdio>

#include "summary_csv.h"

namespace tarno::summary {

BdsTest bdsTest(const std::vector<double>& e) {
  BdsTest out;
  const int64_t n = static_cast<int64_t>(e.size());
  out.n = static_cast<int32_t>(n);
  if (n < 5) return out;
  double mean = 0.0, squares = 0.0;
  for (double v : e) mean += v;
  mean /= double(n);
  for (double v : e) squares += (v - mean) * (v - mean);
  out.eps = std::sqrt(squares / double(n - 1));
  if (!(out.eps > 0.0)) return out;
  const double eps = out.eps;
  const int64_t histories = n - bdsLargest + 1;

  // Along the diagonal of lag d, pair (q, q + d): run is the number of
  // consecutive close pairs ending there, so the m-histories starting at
  // q - m + 1 and q + d - m + 1 are close when run >= m; they count when the
  // later one starts before N. within[q] counts the values close to e[q], both before N.
  std::vector<int64_t> within(size_t(histories), 0);
  int64_t close[bdsLargest + 1] = {};  // close m-history pairs, m = 1..3
  for (int64_t d = 1; d < n; ++d) {
    int32_t run = 0;
    for (int64_t q = 0; q + d < n; ++q) {
      if (!(std::fabs(e[size_t(q)] - e[size_t(q + d)]) < eps)) {
        run = 0;
        continue;
      }
      ++run;
      for (int32_t m = 1; m <= bdsLargest && m <= run; ++m) {
        if (q + d - m + 1 < histories) ++close[m];
      }
      if (q + d < histories) {
        ++within[size_t(q)];
        ++within[size_t(q + d)];
      }
    }
  }
  const double nh = double(histories);
  const double pairs = nh * (nh - 1.0) / 2.0;
  double rows = 0.0, rowSquares = 0.0;
  for (int64_t w : within) {
    rows += double(w);
    rowSquares += double(w) * double(w);
  }
  const double c = double(close[1]) / pairs;
  const double k = (rowSquares - rows) / (nh * (nh - 1.0) * (nh - 2.0));
  for (int32_t m = bdsSmallest; m <= bdsLargest; ++m) {
    const double cm = double(close[m]) / pairs;
    double v = std::pow(k, m) + double(m - 1) * double(m - 1) * std::pow(c, 2 * m) -
               double(m) * double(m) * k * std::pow(c, 2 * m - 2);
    for (int32_t j = 1; j < m; ++j) v += 2.0 * std::pow(k, m - j) * std::pow(c, 2 * j);
    v *= 4.0;
    if (!(v > 0.0)) continue;
    const double w = std::sqrt(nh) * (cm - std::pow(c, m)) / std::sqrt(v);
    out.stat[m - bdsSmallest] = w;
    out.p[m - bdsSmallest] = std::erfc(std::fabs(w) / std::sqrt(2.0));
  }
  return out;
}

bool bdsRejects(const BdsTest& t) { return t.p[0] <= 0.05 || t.p[1] <= 0.05; }

std::vector<std::string> bdsHeader() { return {"bds2", "bds2_p", "bds3", "bds3_p"}; }

std::vector<std::string> bdsFields(const BdsTest* t) {
  if (t == nullptr) return std::vector<std::string>(4, "NA");
  return {csvReal(t->stat[0]), csvReal(t->p[0]), csvReal(t->stat[1]), csvReal(t->p[1])};
}

std::string bdsWords(const BdsTest& t) {
  char buf[256];
  if (std::isnan(t.stat[0]) && std::isnan(t.stat[1])) {
    std::snprintf(buf, sizeof buf, "no test of %d residuals (too few, or all alike)", t.n);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%d residuals, eps = sd = %.4g: m = 2: %.3f (p = %.3g), m = 3: %.3f (p = %.3g): ",
                t.n, t.eps, t.stat[0], t.p[0], t.stat[1], t.p[1]);
  return std::string(buf) + (bdsRejects(t) ? "independence rejected at 5 %: the model leaves dependence that it does "
                                             "not model (no evidence of chaos by itself)"
                                           : "independence not rejected at 5 %");
}

}  // namespace tarno::summary
