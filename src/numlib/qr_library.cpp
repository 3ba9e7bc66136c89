// The kernels of the copy of libtarno-qr-LEVEL.so for the level the program
// runs at, loaded once by name through the program's run path.
#include "numlib/qr_library.h"

#include <dlfcn.h>

#include <string>

#include "core/isa_level.h"
#include "core/run_stop.h"
#include "records/record_writer.h"

namespace tarno {

namespace {

struct Loaded {
  const QrKernels* kernels;
  const char* level;
};

Loaded load() {
  const std::string name = std::string("libtarno-qr-") + isaName(isaLevel()) + ".so";
  void* lib = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  using Entry = const QrKernels* (*)(const char**);
  Entry entry = lib != nullptr ? reinterpret_cast<Entry>(dlsym(lib, "tarnoQrKernels")) : nullptr;
  if (entry == nullptr) {
    const char* why = dlerror();
    const std::string text =
        " The kernels' library " + name + " cannot be loaded: " + (why != nullptr ? why : "no entry point");
    RecordWriter::console().writeFree({text.c_str()});
    endRun(exitFileError);
  }
  Loaded l{nullptr, nullptr};
  l.kernels = entry(&l.level);
  return l;
}

}  // namespace

const QrKernels& eigenQrKernels(const char** level) {
  static const Loaded loaded = load();
  if (level != nullptr) *level = loaded.level;
  return *loaded.kernels;
}

}  // namespace tarno
