// The instruction-set level that the kernels compiled for several levels run
// at: the processor's highest, or a lower one that TARNO_ISA asks for.
#pragma once

namespace tarno {

// Baseline (x86-64, or the generic build on other processors), x86-64-v3
// (AVX2, FMA, ...) and x86-64-v4 (AVX-512).
enum class IsaLevel { base, v3, v4 };

// The highest level the processor supports, from its feature flags; base
// where the program is not built for x86-64.
IsaLevel processorLevel();

// The level every kernel and the copy of libtarno-qr.so run at, fixed at
// first use: TARNO_ISA when it names a level (base, v3 or v4) that the
// processor has, else the processor's own. Safe to call from any thread.
IsaLevel isaLevel();

// How TARNO_ISA was taken: unset or empty (absent), a level that is used, a
// word that is none of base, v3 and v4 (unknown), or a level above the
// processor's (lacking); in the last two cases isaLevel() is the processor's.
enum class IsaSetting { absent, used, unknown, lacking };
IsaSetting isaSetting();

// The level's word in TARNO_ISA: "base", "v3" or "v4".
const char* isaName(IsaLevel level);

}  // namespace tarno
