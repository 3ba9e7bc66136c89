// The factorisation kernels of the solver's Jacobians: the copy of the private
// library libtarno-qr.so that the dynamic loader took for the processor.
#pragma once

#include "numlib/qr_kernels.h"

namespace tarno {

// The kernels of libtarno-qr.so, a library the program is linked with and
// finds through its run path (lib/tarno of the build tree, or beside the
// installed program), where the dynamic loader takes the copy built for the
// highest instruction-set level the processor supports (the glibc-hwcaps
// subfolders x86-64-v4 and x86-64-v3, else the baseline copy). level (may be
// null) receives that copy's level. Safe to call from any thread.
const QrKernels& eigenQrKernels(const char** level = nullptr);

}  // namespace tarno
