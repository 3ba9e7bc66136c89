// OpenBLAS takes a work buffer from one locked table at every level-2 and
// level-3 call; this file replaces its two buffer routines with a per-thread cache.
//
// With fifteen threads factoring row blocks at once, the library's routines
// spend most of their time waiting for that lock (a block QR takes three times
// as long as alone). The routines below are found by the library in place of
// its own (they are called through the dynamic symbol table): each thread keeps
// the first buffer the library gives it and hands it out again without the
// lock; any further buffer is taken from and returned to the library as
// before. The buffers themselves are the library's, of its size and alignment,
// and a thread's cached buffer goes back to the library when the thread ends.
#include "estimate/blas_buffers.h"

#include <dlfcn.h>

namespace tarno {

namespace {

using AllocFn = void* (*)(int);
using FreeFn = void (*)(void*);

// The library's own routines, looked up once.
AllocFn liballoc() {
  static const AllocFn fn = reinterpret_cast<AllocFn>(dlsym(RTLD_NEXT, "blas_memory_alloc"));
  return fn;
}
FreeFn libfree() {
  static const FreeFn fn = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "blas_memory_free"));
  return fn;
}

struct Cache {
  void* buf = nullptr;
  bool busy = false;
  ~Cache() {
    if (buf != nullptr && !busy) libfree()(buf);
  }
};

thread_local Cache cache;

}  // namespace

int32_t BUFHLD() { return cache.buf != nullptr ? 1 : 0; }

}  // namespace tarno

// The library's buffer routines: procpos is passed on unchanged.
extern "C" void* blas_memory_alloc(int procpos) {
  tarno::Cache& c = tarno::cache;
  if (c.buf != nullptr && !c.busy) {
    c.busy = true;
    return c.buf;
  }
  void* p = tarno::liballoc()(procpos);
  if (c.buf == nullptr) {
    c.buf = p;
    c.busy = true;
  }
  return p;
}

extern "C" void blas_memory_free(void* p) {
  tarno::Cache& c = tarno::cache;
  if (p == c.buf) {
    c.busy = false;
    return;
  }
  tarno::libfree()(p);
}
