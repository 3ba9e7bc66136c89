// Rescaling of the lagged-input columns in place, once per run, by the method
// iscale; the constant column and the targets are never touched.
#pragma once

namespace tarno {

void SCALEX();

}  // namespace tarno
