// Loading OpenBLAS's LAPACK at first use, after its thread count is set to 1
// in the environment: the library reads that count when it is loaded.
#include "numlib/lapack_calls.h"

#include <dlfcn.h>

#include <cstdlib>

#include "records/record_writer.h"
#include "core/run_stop.h"

namespace tarno {

namespace {

constexpr const char* library = "libopenblas.so.0";

[[noreturn]] void loadfailed(const char* what) {
  const char* why = dlerror();
  RecordWriter::console().writeFree(
      {Item(" Cannot load the linear algebra library"), Item(library), Item(what), Item(why != nullptr ? why : "")});
  endRun(exitStop);
}

// The routine named name of the loaded library, as a pointer of type F.
template <typename F>
void find(void* handle, const char* name, F* fn) {
  void* p = dlsym(handle, name);
  if (p == nullptr) loadfailed(name);
  *fn = reinterpret_cast<F>(p);
}

LapackCalls load() {
  // OpenBLAS reads its thread count when it is loaded and starts its pool
  // then; one thread means no pool, hence no idle threads spinning. Its
  // OpenMP build follows the OpenMP runtime's count at every call, which
  // that runtime reads when it is loaded with the library.
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  setenv("OMP_NUM_THREADS", "1", 1);
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) loadfailed("");
  LapackCalls calls{};
  find(handle, "dgeqrf_", &calls.dgeqrf);
  find(handle, "dtpqrt2_", &calls.dtpqrt2);
  find(handle, "dtprfb_", &calls.dtprfb);
  find(handle, "dgeqp3_", &calls.dgeqp3);
  find(handle, "dormqr_", &calls.dormqr);
  int (*parallel)() = nullptr;
  find(handle, "openblas_get_parallel", &parallel);
  calls.concurrent = parallel() == 1;  // 0 serial, 1 pthreads, 2 OpenMP
  return calls;
}

}  // namespace

const LapackCalls& lapackCalls() {
  static const LapackCalls calls = load();
  return calls;
}

}  // namespace tarno
