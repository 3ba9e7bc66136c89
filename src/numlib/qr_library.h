// The factorisation kernels of the solver's Jacobians: the copy of the private
// library libtarno-qr-LEVEL.so for the level the program runs at.
#pragma once

#include "numlib/qr_kernels.h"

namespace tarno {

// The kernels of libtarno-qr-LEVEL.so, LEVEL = isaName(isaLevel()): the
// baseline copy, which the program is linked with and finds through its run
// path (lib/tarno of the build tree, or beside the installed program), or a
// copy loaded at the first call from the same folder. level (may be null)
// receives the name of the level that copy was compiled for ("x86-64", "x86-64-v3",
// "x86-64-v4" or "generic"). A copy that cannot be loaded stops the run
// with a console record naming it and the loader's reason (exit status 2).
// Safe to call from any thread.
const QrKernels& eigenQrKernels(const char** level = nullptr);

}  // namespace tarno
