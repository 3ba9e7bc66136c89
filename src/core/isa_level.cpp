// The processor's instruction-set level, read from the feature flags that the
// compiler's runtime collects, and the level that TARNO_ISA may lower it to.
#include "core/isa_level.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace tarno {

namespace {

struct Choice {
  IsaLevel level;
  IsaSetting setting;
};

Choice choose() {
  const IsaLevel cpu = processorLevel();
  const char* text = std::getenv("TARNO_ISA");
  if (text == nullptr || *text == '\0') return {cpu, IsaSetting::absent};
  for (IsaLevel l : {IsaLevel::base, IsaLevel::v3, IsaLevel::v4}) {
    if (std::strcmp(text, isaName(l)) != 0) continue;
    if (l > cpu) return {cpu, IsaSetting::lacking};
    return {l, IsaSetting::used};
  }
  return {cpu, IsaSetting::unknown};
}

const Choice& choice() {
  static const Choice c = choose();
  return c;
}

}  // namespace

IsaLevel processorLevel() {
#if defined(__x86_64__)
  // The features that tell the levels apart, by the names that both GCC and
  // clang know (clang has no name for some of v3's smaller ones).
  __builtin_cpu_init();
  const bool v3 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                  __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                  __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("sse4.2");
  const bool v4 = v3 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                  __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
                  __builtin_cpu_supports("avx512vl");
  if (v4) return IsaLevel::v4;
  if (v3) return IsaLevel::v3;
#endif
  return IsaLevel::base;
}

IsaLevel isaLevel() { return choice().level; }

IsaSetting isaSetting() { return choice().setting; }

const char* isaName(IsaLevel level) {
  switch (level) {
    case IsaLevel::v4: return "v4";
    case IsaLevel::v3: return "v3";
    default: return "base";
  }
}

}  // namespace tarno
