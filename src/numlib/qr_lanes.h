// Arithmetic of the factorisation kernels in lanes of eight doubles, with one
// fixed order of operations, so that every instruction-set level gives the same bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tarno::lanes {

// Eight doubles operated on lane by lane, the same IEEE operations in each
// lane (the build does not contract products and sums into fused
// multiply-adds). They are held as the widest vectors the target has, one
// AVX-512 register, two AVX ones, or four of 16 bytes (SSE2, NEON), so that
// a value in lanes stays in registers: a vector wider than the target's is
// kept on the stack by the compiler and moved in pieces at every step.
#if defined(__AVX512F__)
constexpr int32_t width = 8;
#elif defined(__AVX__)
constexpr int32_t width = 4;
#else
constexpr int32_t width = 2;
#endif
constexpr int32_t parts = 8 / width;
typedef double Part __attribute__((vector_size(8 * width)));
typedef int64_t PartMask __attribute__((vector_size(8 * width)));

struct V8 {
  Part p[parts];
};

inline V8 operator+(V8 a, V8 b) {
#pragma GCC unroll 4
  for (int32_t k = 0; k < parts; ++k) a.p[k] += b.p[k];
  return a;
}
inline V8 operator-(V8 a, V8 b) {
#pragma GCC unroll 4
  for (int32_t k = 0; k < parts; ++k) a.p[k] -= b.p[k];
  return a;
}
inline V8 operator*(V8 a, V8 b) {
#pragma GCC unroll 4
  for (int32_t k = 0; k < parts; ++k) a.p[k] *= b.p[k];
  return a;
}
inline V8& operator+=(V8& a, V8 b) { return a = a + b; }

inline V8 load(const double* p) {
  V8 v;
#pragma GCC unroll 4
  for (int32_t k = 0; k < parts; ++k) std::memcpy(&v.p[k], p + k * width, sizeof(Part));
  return v;
}
inline void store(double* p, V8 v) {
#pragma GCC unroll 4
  for (int32_t k = 0; k < parts; ++k) std::memcpy(p + k * width, &v.p[k], sizeof(Part));
}
inline V8 splat(double s) {
  V8 v;
#pragma GCC unroll 4
  for (int32_t k = 0; k < parts; ++k) v.p[k] = s - Part{};
  return v;
}
inline double lane(const V8& v, int32_t i) { return v.p[i / width][i % width]; }

// v in lanes first..7, zero in the lanes below.
inline V8 fromLane(V8 v, int32_t first) {
  PartMask index{};
  for (int32_t l = 0; l < width; ++l) index[l] = l;
#pragma GCC unroll 4
  for (int32_t k = 0; k < parts; ++k) v.p[k] = index + k * width >= first ? v.p[k] : Part{};
  return v;
}

// The lanes' sum, pairwise: ((0 + 1) + (2 + 3)) + ((4 + 5) + (6 + 7)).
inline double sum(const V8& v) {
  return ((lane(v, 0) + lane(v, 1)) + (lane(v, 2) + lane(v, 3))) +
         ((lane(v, 4) + lane(v, 5)) + (lane(v, 6) + lane(v, 7)));
}

// Sums of eight lanes that dot keeps in one pass over its vectors: all four
// where they fit in registers with their operands, two a pass with 16-byte
// vectors (the 32 partial sums alone would fill the 16 registers).
constexpr int32_t dotSums = width == 2 ? 2 : 4;

// x . y of length n: element i goes to partial sum i mod 32 while 32 remain,
// then to i mod 8 while 8 remain, and the last n mod 8 elements to the top
// lanes of a second sum (at n - 8 .. n - 1, read once more and masked); the
// four sums of eight lanes are added and the lanes summed. Below 8 elements,
// one running sum.
inline double dot(int32_t n, const double* x, const double* y) {
  V8 a[4] = {};
  const int32_t n32 = n / 32 * 32;
  for (int32_t q0 = 0; q0 < 4; q0 += dotSums) {
    for (int32_t i = 0; i < n32; i += 32) {
#pragma GCC unroll 4
      for (int32_t q = q0; q < q0 + dotSums; ++q) a[q] += load(x + i + 8 * q) * load(y + i + 8 * q);
    }
  }
  int32_t i = n32;
  for (; i + 8 <= n; i += 8) a[0] += load(x + i) * load(y + i);
  if (n < 8) {
    double s = 0.0;
    for (; i < n; ++i) s += x[i] * y[i];
    return s;
  }
  // The last n - i elements: the top lanes of the last eight.
  a[1] += fromLane(load(x + n - 8) * load(y + n - 8), 8 - (n - i));
  return sum((a[0] + a[1]) + (a[2] + a[3]));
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
