// The LAPACK routines of the Jacobian's factorisation, loaded from OpenBLAS at
// first use with its own thread pool off, and whether they may run concurrently.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarno {

// LAPACK entry points (Fortran calling convention, hidden lengths of the
// character arguments last) and what the loaded build allows.
struct LapackCalls {
  void (*dgeqrf)(const int32_t* m, const int32_t* n, double* a, const int32_t* lda, double* tau, double* work,
                 const int32_t* lwork, int32_t* info);
  void (*dtpqrt2)(const int32_t* m, const int32_t* n, const int32_t* l, double* a, const int32_t* lda, double* b,
                  const int32_t* ldb, double* t, const int32_t* ldt, int32_t* info);
  void (*dtprfb)(const char* side, const char* trans, const char* direct, const char* storev, const int32_t* m,
                 const int32_t* n, const int32_t* k, const int32_t* l, const double* v, const int32_t* ldv,
                 const double* t, const int32_t* ldt, double* a, const int32_t* lda, double* b, const int32_t* ldb,
                 double* work, const int32_t* ldwork, size_t sidelen, size_t translen, size_t directlen,
                 size_t storevlen);
  void (*dgeqp3)(const int32_t* m, const int32_t* n, double* a, const int32_t* lda, int32_t* jpvt, double* tau,
                 double* work, const int32_t* lwork, int32_t* info);
  void (*dormqr)(const char* side, const char* trans, const int32_t* m, const int32_t* n, const int32_t* k,
                 const double* a, const int32_t* lda, const double* tau, double* c, const int32_t* ldc,
                 double* work, const int32_t* lwork, int32_t* info, size_t sidelen, size_t translen);
  // True only for OpenBLAS's pthreads build, whose calls may run on several
  // threads at once; its serial and OpenMP builds are called from one thread
  // at a time.
  bool concurrent;
};

// The routines of libopenblas.so.0 (whichever build the system selects).
// The first call sets OPENBLAS_NUM_THREADS and OMP_NUM_THREADS to 1 in the
// environment and only then loads the library, so that it starts no thread pool of its own: the
// program's threads work on blocks, each call runs on one thread, and the
// results do not depend on the library's threads. A library that cannot be
// loaded, or lacks a routine, stops the run with a console message naming it.
// Safe to call from any thread; the load happens once.
const LapackCalls& lapackCalls();

}  // namespace tarno
