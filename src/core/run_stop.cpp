// The one exit of a run: exit at the normal end, _exit after the stop hook
// at a stop. Kept alone in this file so that a harness can link its own in its place.
#include "core/run_stop.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tarno {

namespace {

std::atomic<void (*)()> stopHook{nullptr};
std::atomic<bool> stopping{false};

}  // namespace

void setStopHook(void (*hook)()) { stopHook.store(hook); }

void endRun(int status) {
  if (status == exitOk) {
    std::fflush(nullptr);
    std::exit(status);
  }
  // The first thread to stop ends the process; any other waits for it.
  if (stopping.exchange(true)) {
    for (;;) pause();
  }
  if (void (*hook)() = stopHook.load()) hook();
  std::fflush(stdout);
  _exit(status);
}

}  // namespace tarno
