// The activations of a fit's last residual evaluation, kept for the Jacobian at
// the same weights, which would compute the same values again.
#pragma once

#include <cstdint>

#include "core/capacity.h"

namespace tarno {

// act[apos(j) * maxobs + t]: the activation of hidden unit j at observation t
// (0..m-1) for the n weights x, while held. One for each thread that fits
// (networks fitted at once each have their own), filled row block by row
// block by the pool's threads; 8 MB at the capacities, of which a fit touches
// the m x nq it uses.
struct ActivationMemo {
  bool active = false;  // inside a MemoScope
  bool held = false;    // act holds the activations for m, n and x
  int32_t m = 0;
  int32_t n = 0;
  double x[maxw];
  double act[static_cast<int64_t>(maxhid) * maxobs];
};

// The calling thread's memo.
ActivationMemo& activationMemo();

// Whether memo holds the activations for m observations and the n weights x,
// bit for bit.
bool memoHolds(const ActivationMemo& memo, int32_t m, int32_t n, const double* x);

// Keeps the calling thread's memo for its lifetime: one fit, during which the
// series and the shape stay as they are. Outside a scope the residual and
// Jacobian routines compute every activation afresh.
class MemoScope {
 public:
  MemoScope();
  ~MemoScope();
  MemoScope(const MemoScope&) = delete;
  MemoScope& operator=(const MemoScope&) = delete;
};

}  // namespace tarno
