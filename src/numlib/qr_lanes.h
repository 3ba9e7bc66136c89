// Arithmetic of the factorisation kernels in lanes of eight doubles, with one
// fixed order of operations, so that every instruction-set level gives the same bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tarno::lanes {

// Eight doubles operated on lane by lane: one AVX-512 register, two AVX ones
// or four SSE2 ones, the same IEEE operations in each lane (the build does
// not contract products and sums into fused multiply-adds).
typedef double V8 __attribute__((vector_size(64)));

inline V8 load(const double* p) {
  V8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store(double* p, V8 v) { std::memcpy(p, &v, sizeof v); }
inline V8 splat(double s) { return V8{s, s, s, s, s, s, s, s}; }

// Lane numbers, and a choice of lanes (-1 where chosen, 0 elsewhere).
typedef int64_t Mask __attribute__((vector_size(64)));
constexpr Mask lane = {0, 1, 2, 3, 4, 5, 6, 7};

// The lanes' sum, pairwise: ((0 + 1) + (2 + 3)) + ((4 + 5) + (6 + 7)).
inline double sum(V8 v) { return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7])); }

// x . y of length n: element i goes to partial sum i mod 32 while 32 remain,
// then to i mod 8 while 8 remain, and the last n mod 8 elements to the top
// lanes of a second sum (at n - 8 .. n - 1, read once more and masked); the
// four sums of eight lanes are added and the lanes summed. Below 8 elements,
// one running sum.
inline double dot(int32_t n, const double* x, const double* y) {
  V8 a0{}, a1{}, a2{}, a3{};
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    a0 += load(x + i) * load(y + i);
    a1 += load(x + i + 8) * load(y + i + 8);
    a2 += load(x + i + 16) * load(y + i + 16);
    a3 += load(x + i + 24) * load(y + i + 24);
  }
  for (; i + 8 <= n; i += 8) a0 += load(x + i) * load(y + i);
  if (n < 8) {
    double s = 0.0;
    for (; i < n; ++i) s += x[i] * y[i];
    return s;
  }
  // The last n - i elements: the top lanes of the last eight.
  const Mask top = lane >= static_cast<int64_t>(8 - (n - i));
  const V8 t = load(x + n - 8) * load(y + n - 8);
  a1 += top ? t : V8{};
  return sum((a0 + a1) + (a2 + a3));
}

// y -= h x, of length n.
inline void axpy(int32_t n, double h, const double* x, double* y) {
  const V8 hv = splat(h);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) store(y + i, load(y + i) - hv * load(x + i));
  for (; i < n; ++i) y[i] -= h * x[i];
}

// x *= s, of length n.
inline void scale(int32_t n, double s, double* x) {
  const V8 sv = splat(s);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) store(x + i, load(x + i) * sv);
  for (; i < n; ++i) x[i] *= s;
}

// The reflector I - tau u u^T, u = [1; v], that maps the column [alpha; x]
// (x of norm xnorm) to [beta; 0]: beta = -sign(alpha) hypot(alpha, xnorm),
// tau = (beta - alpha) / beta and v = x vscale, vscale = 1 / (alpha - beta);
// with xnorm = 0, tau = 0 and beta = alpha (the identity), and x stays.
struct Reflector {
  double tau;
  double beta;
  double vscale;
};
inline Reflector reflector(double alpha, double xnorm) {
  if (xnorm == 0.0) return {0.0, alpha, 0.0};
  const double beta = -std::copysign(std::hypot(alpha, xnorm), alpha);
  return {(beta - alpha) / beta, beta, 1.0 / (alpha - beta)};
}

}  // namespace tarno::lanes
