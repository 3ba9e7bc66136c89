// Rescaling of the lagged-input columns in place, once per run, by the method
// iscale; the constant column and the targets are never touched.
#pragma once

namespace tarno {

// Reads iscale, nlag and the series; rewrites the lagged-input columns of z
// in place (iscale 1, 2 or 3; other methods leave them) and writes one
// console record for each column left unscaled for want of variance.
void SCALEX();

}  // namespace tarno
