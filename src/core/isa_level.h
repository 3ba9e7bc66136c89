// The instruction-set level of the processor, for the kernels that are
// compiled for several levels and chosen at start-up.
#pragma once

namespace tarno {

// Baseline x86-64, x86-64-v3 (AVX2, FMA, ...) and x86-64-v4 (AVX-512).
enum class IsaLevel { base, v3, v4 };

// The highest level the processor supports, from its feature flags.
IsaLevel isaLevel();

}  // namespace tarno
