// The choice of factorisation kernels from TARNO_QR, and the loading of the
// Eigen kernels' library for the processor's instruction-set level.
#include "numlib/qr_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "core/run_stop.h"
#include "records/record_writer.h"

namespace tarno {

namespace {

constexpr const char* library = "libtarno-qr.so";

struct Loaded {
  const QrKernels* kernels;
  const char* level;
};

Loaded load() {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  using Entry = const QrKernels* (*)(const char**);
  Entry entry = handle != nullptr ? reinterpret_cast<Entry>(dlsym(handle, "tarnoQrKernels")) : nullptr;
  if (entry == nullptr) {
    const char* why = dlerror();
    RecordWriter::console().writeFree(
        {Item(" Cannot load the factorisation library"), Item(library), Item(why != nullptr ? why : "")});
    endRun(exitStop);
  }
  Loaded l{};
  l.kernels = entry(&l.level);
  return l;
}

const char* setting() {
  const char* v = std::getenv("TARNO_QR");
  return v != nullptr && v[0] != '\0' ? v : nullptr;
}

}  // namespace

QrChoice qrChoiceFromEnvironment() {
  const char* v = setting();
  return v != nullptr && std::strcmp(v, "eigen") == 0 ? QrChoice::eigen : QrChoice::lapack;
}

bool qrSettingIgnored() {
  const char* v = setting();
  return v != nullptr && std::strcmp(v, "eigen") != 0 && std::strcmp(v, "lapack") != 0;
}

const QrKernels& eigenQrKernels(const char** level) {
  static const Loaded loaded = load();
  if (level != nullptr) *level = loaded.level;
  return *loaded.kernels;
}

}  // namespace tarno
