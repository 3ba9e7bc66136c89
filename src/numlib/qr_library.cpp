// The kernels of the copy of libtarno-qr-LEVEL.so for the level the program
// runs at: the baseline copy the program is linked with, or a copy beside it.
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

// The other copies are loaded from the folder of the baseline copy, by its
// full name: a name alone would be looked up through the run path of
// whatever object calls dlopen, which is not the program under a sanitizer
// that intercepts it.
Loaded load() {
  using Entry = const QrKernels* (*)(const char**);
  Entry entry = tarnoQrKernels;
  const std::string name = std::string("libtarno-qr-") + isaName(isaLevel()) + ".so";
  if (isaLevel() != IsaLevel::base) {
    Dl_info base{};
    std::string path = name;
    if (dladdr(reinterpret_cast<void*>(tarnoQrKernels), &base) != 0 && base.dli_fname != nullptr) {
      const std::string file = base.dli_fname;
      path = file.substr(0, file.rfind('/') + 1) + name;
    }
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    entry = lib != nullptr ? reinterpret_cast<Entry>(dlsym(lib, "tarnoQrKernels")) : nullptr;
  }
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
