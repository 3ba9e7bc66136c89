// The activation memo of each fitting thread, and the scope of one fit in which
// the Jacobian reuses the activations of the residuals at the same weights.
#include "network/activation_memo.h"

#include <cstring>

#include "core/thread_instance.h"

namespace tarno {

ActivationMemo& activationMemo() { return threadInstance<ActivationMemo>(); }

bool memoHolds(const ActivationMemo& memo, int32_t m, int32_t n, const double* x) {
  return memo.active && memo.held && memo.m == m && memo.n == n &&
         std::memcmp(memo.x, x, static_cast<size_t>(n) * sizeof(double)) == 0;
}

MemoScope::MemoScope() {
  ActivationMemo& memo = activationMemo();
  memo.active = true;
  memo.held = false;
}

MemoScope::~MemoScope() {
  ActivationMemo& memo = activationMemo();
  memo.active = false;
  memo.held = false;
}

}  // namespace tarno
