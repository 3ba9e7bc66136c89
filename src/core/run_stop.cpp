// The one exit of a run: exit at the normal end and before any result file,
// _exit after the stop hook at a later stop. Kept alone in this file so that
// a harness can link its own in its place.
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
  void (*hook)() = stopHook.load();
  if (status == exitOk || hook == nullptr) {
    std::fflush(nullptr);
    std::exit(status);
  }
  // The first thread to stop ends the process; any other waits for it.
  if (stopping.exchange(true)) {
    for (;;) pause();
  }
  hook();
  std::fflush(stdout);
  _exit(status);
}

}  // namespace tarno
