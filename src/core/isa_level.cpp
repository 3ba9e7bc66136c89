// The processor's instruction-set level, read from the feature flags that the
// compiler's runtime collects.
#include "core/isa_level.h"

namespace tarno {

IsaLevel isaLevel() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("x86-64-v4")) return IsaLevel::v4;
  if (__builtin_cpu_supports("x86-64-v3")) return IsaLevel::v3;
  return IsaLevel::base;
}

}  // namespace tarno
