// The kernels of the copy of libtarno-qr.so that the dynamic loader took for
// the processor.
#include "numlib/qr_library.h"

namespace tarno {

const QrKernels& eigenQrKernels(const char** level) {
  const char* built = nullptr;
  const QrKernels* kernels = tarnoQrKernels(&built);
  if (level != nullptr) *level = built;
  return *kernels;
}

}  // namespace tarno
