// Simple nonlinear noise reduction of a series whose noise is measurement
// noise on a low-dimensional deterministic signal, with its noise level and guard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarno::prep {

// The noise level of x (n values) and the guard's ratio.
//
// For every t = 2..n-3 the value x[t] is predicted from its window
// (x[t-2], x[t-1], x[t+1], x[t+2]) by a local-linear least-squares fit
// x[s] = a + b'w(s) over the 30 windows nearest to it in the max norm (t
// itself left out, equal distances taken in the order of s). With e the
// prediction errors, the noise level is sqrt(median e^2 / 0.4549): the rms
// of normal errors, robust to the few large ones (0.4549 is the median of a
// chi-square with one degree of freedom). global is the same formula on the
// residuals of one linear regression of x[t] on its window over every t, and
// rho = sigma / global: far below 1 when a nonlinear deterministic map
// explains the series much better than any linear one. sd is the standard
// deviation of x (divisor n). The fits solve their normal equations, centred,
// with a ridge of 1e-10 times the mean diagonal, so that windows lying on a
// curve (a clean series) give a prediction and not a failure.
//
// Needs n >= minValues; the caller refuses shorter series and constant ones.
struct NoiseLevel {
  double sigma = 0.0;   // local-linear estimate, in the units of x
  double global = 0.0;  // the global linear regression's estimate
  double rho = 0.0;     // sigma / global; 1 when both are 0, infinite when only global is
  double sd = 0.0;
};
constexpr int32_t noiseNeighbours = 30;
constexpr size_t minValues = 4 + noiseNeighbours + 1;  // windows enough for 30 neighbours besides t
//
// With spacing s > 1 the window is (x[t-2s], x[t-s], x[t+s], x[t+2s]) and t
// runs over 2s..n-1-2s: the level and the guard at a coarser time scale (an
// oversampled flow). Needs n >= minValues + 4 (s - 1).
NoiseLevel noiseLevel(const std::vector<double>& x, int32_t spacing = 1);

// The time scale of x at which the guard judges it: the smallest
// lag k >= 1 at which the autocorrelation of x (about its mean, divisor n)
// falls below 1/2; at most maxSpacing and at most the largest spacing that
// noiseLevel takes for n values. A map, whose values decorrelate at once, has
// 1; a flow sampled finely, whose neighbouring values are nearly the same, has
// the steps that its trajectory takes to turn away.
constexpr int32_t maxSpacing = 50;
int32_t timeScale(const std::vector<double>& x);

// One pass of the noise reduction: for t = m/2 .. n-1-m/2, y[t] is the mean
// of x[s] over every s (t included) whose window (x[s-m/2], .., x[s+m/2])
// lies within eps of the window of t in the max norm; the first and last m/2
// values are copied. m is 3 or 5. Returns the share of the values of
// t = m/2 .. n-1-m/2 that had a neighbour other than themselves. x and y are
// different vectors of n values. The search grids the windows by their first
// and last values with boxes of at least eps.
double reductionPass(const std::vector<double>& x, int32_t m, double eps, std::vector<double>& y);

// The window length of the reduction for a run with nlag lags: 2 nlag + 1, at most 5.
inline int32_t reductionWindow(int32_t nlag) { return 2 * nlag + 1 < 5 ? 2 * nlag + 1 : 5; }

}  // namespace tarno::prep
