// Neighbour searches among the delay windows of one series, box-assisted: the
// windows are sorted into a grid of square boxes over two of their coordinates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarno::prep {

// The window of position t is the point (x[t + lag[0]], .., x[t + lag[dim-1]])
// for t = first..last; distances are in the max norm. The grid is made over
// the coordinates gx and gy (indices into lag) with one box size for both, at
// most maxBoxes boxes along each; the windows of a box keep the order of t.
// Searches visit the boxes in a fixed order, so their results, and the order
// in which within() gives them, never depend on anything but the series.
//
// Storage: build() sizes every array once for the windows it is given; the
// searches allocate nothing.
class WindowGrid {
 public:
  static constexpr int32_t maxDim = 5;

  // Grids the windows first..last of x (every x[t + lag[j]] must exist). box
  // is the wanted box size; it is raised so that no more than maxBoxes boxes
  // lie along a coordinate's range, and set to 1 when the range is 0.
  void build(const std::vector<double>& x, size_t first, size_t last, const int32_t* lag, int32_t dim,
             int32_t gx, int32_t gy, double box, int32_t maxBoxes);

  // The k windows nearest to the window of t, t itself left out, into near
  // (positions, nearest first; equal distances in the order of t); k is at
  // most 64. Fewer when the grid holds fewer than k + 1 windows.
  void nearest(size_t t, int32_t k, std::vector<size_t>& near) const;

  // Calls visit(s) for every window s whose distance from the window of t is
  // at most eps (t itself included), box by box in a fixed order. eps must not
  // exceed the box size for the search to be complete: within() looks only at
  // the boxes next to that of t.
  template <class Visit>
  void within(size_t t, double eps, Visit&& visit) const;

  // The max-norm distance between the windows of s and t.
  double distance(size_t s, size_t t) const;

 private:
  int32_t boxOf(double v, double lo, int32_t n) const;
  template <class Visit>
  void boxWindows(int32_t bx, int32_t by, Visit&& visit) const;

  const std::vector<double>* x_ = nullptr;
  int32_t lag_[maxDim] = {};
  int32_t dim_ = 0, gx_ = 0, gy_ = 0;
  double box_ = 1.0, lox_ = 0.0, loy_ = 0.0;
  int32_t nx_ = 1, ny_ = 1;        // boxes along gx and gy
  std::vector<size_t> start_;      // windows of box b (bx + nx_ * by): order_[start_[b] .. start_[b+1])
  std::vector<size_t> order_;      // positions t, box by box
};

inline double WindowGrid::distance(size_t s, size_t t) const {
  const std::vector<double>& x = *x_;
  double d = 0.0;
  for (int32_t j = 0; j < dim_; ++j) {
    const double a = x[size_t(int64_t(s) + lag_[j])] - x[size_t(int64_t(t) + lag_[j])];
    d = a > d ? a : (-a > d ? -a : d);
  }
  return d;
}

template <class Visit>
void WindowGrid::boxWindows(int32_t bx, int32_t by, Visit&& visit) const {
  if (bx < 0 || by < 0 || bx >= nx_ || by >= ny_) return;
  const size_t b = size_t(bx) + size_t(nx_) * size_t(by);
  for (size_t i = start_[b]; i < start_[b + 1]; ++i) visit(order_[i]);
}

template <class Visit>
void WindowGrid::within(size_t t, double eps, Visit&& visit) const {
  const std::vector<double>& x = *x_;
  const int32_t bx = boxOf(x[size_t(int64_t(t) + lag_[gx_])], lox_, nx_);
  const int32_t by = boxOf(x[size_t(int64_t(t) + lag_[gy_])], loy_, ny_);
  for (int32_t dy = -1; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      boxWindows(bx + dx, by + dy, [&](size_t s) {
        if (distance(s, t) <= eps) visit(s);
      });
    }
  }
}

}  // namespace tarno::prep
