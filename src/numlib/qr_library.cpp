// The choice of factorisation kernels from TARNO_QR, and the Eigen kernels of
// the copy of libtarno-qr.so that the dynamic loader took for the processor.
#include "numlib/qr_library.h"

#include <cstdlib>
#include <cstring>

namespace tarno {

namespace {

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
  const char* built = nullptr;
  const QrKernels* kernels = tarnoQrKernels(&built);
  if (level != nullptr) *level = built;
  return *kernels;
}

}  // namespace tarno
