// Neighbour searches among the delay windows of one series, box-assisted: the
// windows are sorted into a grid of square boxes over two of their coordinates.
#include "window_grid.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarno::prep {

int32_t WindowGrid::boxOf(double v, double lo, int32_t n) const {
  const double b = std::floor((v - lo) / box_);
  return b <= 0.0 ? 0 : (b >= double(n - 1) ? n - 1 : int32_t(b));
}

void WindowGrid::build(const std::vector<double>& x, size_t first, size_t last, const int32_t* lag, int32_t dim,
                       int32_t gx, int32_t gy, double box, int32_t maxBoxes) {
  x_ = &x;
  dim_ = dim;
  std::copy(lag, lag + dim, lag_);
  gx_ = gx;
  gy_ = gy;
  auto coord = [&](size_t t, int32_t j) { return x[size_t(int64_t(t) + lag_[j])]; };
  double hix = coord(first, gx), hiy = coord(first, gy);
  lox_ = hix;
  loy_ = hiy;
  for (size_t t = first; t <= last; ++t) {
    lox_ = std::min(lox_, coord(t, gx));
    hix = std::max(hix, coord(t, gx));
    loy_ = std::min(loy_, coord(t, gy));
    hiy = std::max(hiy, coord(t, gy));
  }
  const double range = std::max(hix - lox_, hiy - loy_);
  box_ = std::max(box, range / double(maxBoxes));
  if (!(box_ > 0.0)) box_ = 1.0;
  nx_ = std::min(maxBoxes, int32_t(std::floor((hix - lox_) / box_)) + 1);
  ny_ = std::min(maxBoxes, int32_t(std::floor((hiy - loy_) / box_)) + 1);

  // Counting sort of the windows by box; a box keeps its windows in the order of t.
  const size_t nbox = size_t(nx_) * size_t(ny_);
  start_.assign(nbox + 1, 0);
  order_.assign(last - first + 1, 0);
  auto boxIndex = [&](size_t t) {
    return size_t(boxOf(coord(t, gx), lox_, nx_)) + size_t(nx_) * size_t(boxOf(coord(t, gy), loy_, ny_));
  };
  for (size_t t = first; t <= last; ++t) ++start_[boxIndex(t) + 1];
  for (size_t b = 0; b < nbox; ++b) start_[b + 1] += start_[b];
  std::vector<size_t> fill(start_.begin(), start_.end() - 1);
  for (size_t t = first; t <= last; ++t) order_[fill[boxIndex(t)]++] = t;
}

void WindowGrid::nearest(size_t t, int32_t k, std::vector<size_t>& near) const {
  near.clear();
  if (k <= 0) return;
  const std::vector<double>& x = *x_;
  const int32_t bx = boxOf(x[size_t(int64_t(t) + lag_[gx_])], lox_, nx_);
  const int32_t by = boxOf(x[size_t(int64_t(t) + lag_[gy_])], loy_, ny_);
  // A max-heap of the best (distance, position) pairs so far; pairs compare
  // distance first, then position, so equal distances resolve in the order of t.
  using Pair = std::pair<double, size_t>;
  Pair heap[64];
  const int32_t kk = std::min<int32_t>(k, 64);
  int32_t size = 0;
  auto offer = [&](size_t s) {
    if (s == t) return;
    const Pair p(distance(s, t), s);
    if (size < kk) {
      heap[size++] = p;
      std::push_heap(heap, heap + size);
    } else if (p < heap[0]) {
      std::pop_heap(heap, heap + size);
      heap[size - 1] = p;
      std::push_heap(heap, heap + size);
    }
  };
  // Ring r holds the boxes at Chebyshev distance r from that of t. Once ring r
  // is done, every window not yet seen differs from that of t by more than
  // r box sizes in a gridded coordinate (less a margin for the rounding of
  // the box indices), so the search stops when the k-th best is nearer.
  const int32_t rings = std::max(nx_, ny_);
  for (int32_t r = 0; r <= rings; ++r) {
    for (int32_t dy = -r; dy <= r; ++dy) {
      const bool edge = dy == -r || dy == r;
      for (int32_t dx = -r; dx <= r; dx += edge ? 1 : 2 * r) {
        boxWindows(bx + dx, by + dy, offer);
      }
    }
    if (size == kk && heap[0].first < double(r) * box_ * (1.0 - 1e-9)) break;
  }
  std::sort_heap(heap, heap + size);
  for (int32_t i = 0; i < size; ++i) near.push_back(heap[i].second);
}

}  // namespace tarno::prep
