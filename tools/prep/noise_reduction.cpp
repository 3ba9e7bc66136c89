// Simple nonlinear noise reduction of a series whose noise is measurement
// noise on a low-dimensional deterministic signal, with its noise level and guard.
#include "noise_reduction.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "window_grid.h"

namespace tarno::prep {

namespace {

constexpr int32_t predictors = 4;                           // the window of the noise level
constexpr int32_t noiseLags[predictors] = {-2, -1, 1, 2};  // positions of its values around t, in spacings
constexpr double chiSquareMedian = 0.4549;                  // median of a chi-square with 1 degree of freedom
constexpr double ridge = 1e-10;                             // of the mean diagonal of the normal equations
constexpr int32_t maxBoxes = 256;                           // boxes along each gridded coordinate

// The least-squares fit x[s] = ybar + b'(w(s) - wbar) over a set of positions
// s, the window w(s) at the offsets lag.
struct WindowFit {
  const int32_t* lag = nullptr;
  double wbar[predictors] = {};
  double ybar = 0.0;
  double b[predictors] = {};
  double predict(const std::vector<double>& x, size_t t) const {
    double p = ybar;
    for (int32_t j = 0; j < predictors; ++j) p += b[j] * (x[size_t(int64_t(t) + lag[j])] - wbar[j]);
    return p;
  }
};

WindowFit fitWindows(const std::vector<double>& x, const int32_t* lag, const size_t* pos, size_t count) {
  WindowFit f;
  f.lag = lag;
  for (size_t i = 0; i < count; ++i) {
    f.ybar += x[pos[i]];
    for (int32_t j = 0; j < predictors; ++j) f.wbar[j] += x[size_t(int64_t(pos[i]) + lag[j])];
  }
  f.ybar /= double(count);
  for (double& w : f.wbar) w /= double(count);
  // Normal equations of the centred windows: a[j][k] b[k] = c[j].
  double a[predictors][predictors] = {}, c[predictors] = {};
  for (size_t i = 0; i < count; ++i) {
    double d[predictors];
    for (int32_t j = 0; j < predictors; ++j) d[j] = x[size_t(int64_t(pos[i]) + lag[j])] - f.wbar[j];
    const double dy = x[pos[i]] - f.ybar;
    for (int32_t j = 0; j < predictors; ++j) {
      c[j] += d[j] * dy;
      for (int32_t k = 0; k <= j; ++k) a[j][k] += d[j] * d[k];
    }
  }
  double trace = 0.0;
  for (int32_t j = 0; j < predictors; ++j) trace += a[j][j];
  if (!(trace > 0.0)) return f;  // every window the same: the prediction is the mean
  for (int32_t j = 0; j < predictors; ++j) a[j][j] += ridge * trace / predictors;
  // Cholesky factor L (lower triangle of a), then L L' b = c.
  for (int32_t j = 0; j < predictors; ++j) {
    for (int32_t k = 0; k < j; ++k) a[j][j] -= a[j][k] * a[j][k];
    a[j][j] = std::sqrt(a[j][j]);
    for (int32_t i = j + 1; i < predictors; ++i) {
      for (int32_t k = 0; k < j; ++k) a[i][j] -= a[i][k] * a[j][k];
      a[i][j] /= a[j][j];
    }
  }
  for (int32_t j = 0; j < predictors; ++j) {
    for (int32_t k = 0; k < j; ++k) c[j] -= a[j][k] * c[k];
    c[j] /= a[j][j];
  }
  for (int32_t j = predictors - 1; j >= 0; --j) {
    for (int32_t k = j + 1; k < predictors; ++k) c[j] -= a[k][j] * c[k];
    c[j] /= a[j][j];
  }
  std::copy(c, c + predictors, f.b);
  return f;
}

// sqrt(median e^2 / 0.4549) of the squared errors e2 (reordered).
double robustRms(std::vector<double>& e2) {
  const size_t n = e2.size();
  const size_t mid = n / 2;
  std::nth_element(e2.begin(), e2.begin() + std::ptrdiff_t(mid), e2.end());
  double median = e2[mid];
  if (n % 2 == 0) median = 0.5 * (median + *std::max_element(e2.begin(), e2.begin() + std::ptrdiff_t(mid)));
  return std::sqrt(median / chiSquareMedian);
}

}  // namespace

NoiseLevel noiseLevel(const std::vector<double>& x, int32_t spacing) {
  const size_t n = x.size();
  int32_t lag[predictors];
  for (int32_t j = 0; j < predictors; ++j) lag[j] = noiseLags[j] * spacing;
  NoiseLevel r;
  double mean = 0.0;
  for (double v : x) mean += v;
  mean /= double(n);
  for (double v : x) r.sd += (v - mean) * (v - mean);
  r.sd = std::sqrt(r.sd / double(n));

  const size_t first = size_t(2 * spacing), last = n - 1 - size_t(2 * spacing);
  const size_t windows = last - first + 1;
  std::vector<size_t> all(windows);
  for (size_t i = 0; i < windows; ++i) all[i] = first + i;
  std::vector<double> e2(windows);

  const WindowFit global = fitWindows(x, lag, all.data(), windows);
  for (size_t i = 0; i < windows; ++i) {
    const double e = x[all[i]] - global.predict(x, all[i]);
    e2[i] = e * e;
  }
  r.global = robustRms(e2);

  // Boxes over x[t-1] and x[t+1] sized for a few windows each when the windows fill the square.
  WindowGrid grid;
  const double side = r.sd > 0.0 ? 4.0 * r.sd / std::ceil(std::sqrt(double(windows))) : 1.0;
  grid.build(x, first, last, lag, predictors, 1, 2, side, maxBoxes);
  std::vector<size_t> near;
  near.reserve(noiseNeighbours);
  for (size_t i = 0; i < windows; ++i) {
    const size_t t = all[i];
    grid.nearest(t, noiseNeighbours, near);
    const double e = x[t] - fitWindows(x, lag, near.data(), near.size()).predict(x, t);
    e2[i] = e * e;
  }
  r.sigma = robustRms(e2);
  r.rho = r.global > 0.0 ? r.sigma / r.global : (r.sigma > 0.0 ? std::numeric_limits<double>::infinity() : 1.0);
  return r;
}

int32_t timeScale(const std::vector<double>& x) {
  const size_t n = x.size();
  if (n < minValues) return 1;
  const int32_t largest = std::min<int32_t>(maxSpacing, int32_t((n - minValues) / 4) + 1);
  double mean = 0.0, var = 0.0;
  for (double v : x) mean += v;
  mean /= double(n);
  for (double v : x) var += (v - mean) * (v - mean);
  if (!(var > 0.0)) return 1;
  for (int32_t k = 1; k < largest; ++k) {
    double c = 0.0;
    for (size_t t = size_t(k); t < n; ++t) c += (x[t] - mean) * (x[t - size_t(k)] - mean);
    if (c / var < 0.5) return k;
  }
  return largest;
}

double reductionPass(const std::vector<double>& x, int32_t m, double eps, std::vector<double>& y) {
  const size_t n = x.size();
  const int32_t h = m / 2;
  int32_t lag[WindowGrid::maxDim];
  for (int32_t j = 0; j < m; ++j) lag[j] = j - h;
  const size_t first = size_t(h), last = n - 1 - size_t(h);
  WindowGrid grid;
  grid.build(x, first, last, lag, m, 0, m - 1, eps, maxBoxes);
  y = x;
  size_t withNeighbour = 0;
  for (size_t t = first; t <= last; ++t) {
    double sum = 0.0;
    size_t count = 0;
    grid.within(t, eps, [&](size_t s) {
      sum += x[s];
      ++count;
    });
    y[t] = sum / double(count);
    if (count > 1) ++withNeighbour;
  }
  return double(withNeighbour) / double(last - first + 1);
}

}  // namespace tarno::prep
