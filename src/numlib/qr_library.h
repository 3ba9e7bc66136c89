// Which kernels factor the solver's Jacobians: LAPACK's through OpenBLAS (the
// default), or the Eigen kernels of libtarno-qr.so when TARNO_QR=eigen.
#pragma once

#include "numlib/qr_kernels.h"

namespace tarno {

enum class QrChoice { lapack, eigen };

// The choice of the environment variable TARNO_QR: "eigen" chooses the Eigen
// kernels; unset, empty, "lapack" or anything else LAPACK's.
QrChoice qrChoiceFromEnvironment();

// Whether TARNO_QR is set to something other than "lapack" or "eigen" (the
// factorisation then ignores it). An unset or empty variable is not ignored but absent.
bool qrSettingIgnored();

// The Eigen kernels of libtarno-qr.so, a library the program is linked with
// and finds through its run path (lib/tarno of the build tree, or beside the
// installed program), where the dynamic loader takes the copy built for the
// highest instruction-set level the processor supports (the glibc-hwcaps
// subfolders x86-64-v4 and x86-64-v3, else the baseline copy). level (may be
// null) receives that copy's level. Safe to call from any thread.
const QrKernels& eigenQrKernels(const char** level = nullptr);

}  // namespace tarno
