// The one exit of a run: every stdio stream flushed, then the process ends.
// Kept alone in this file so that a harness can link its own in its place.
#include "core/run_stop.h"

#include <cstdio>
#include <cstdlib>

namespace tarno {

void endRun(int status) {
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace tarno
