// The stop signals: a handler that either notes the signal for the step being
// written or ends the process at once. Everything it calls is async-signal-safe.
#include "run/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace tarno {

namespace {

// The console records of the stop, as free layout writes them.
constexpr char termStop[] = "  Run stopped by SIGTERM: the files end after the last finished network.\n";
constexpr char intStop[] = "  Run stopped by SIGINT: the files end after the last finished network.\n";

// The run's state for the signals: between steps, writing a step's records,
// or ending. A lock-free atomic, since the handler may run in any thread (the
// pool's and the BLAS library's included); kept is the signal that arrived
// during a step.
enum : int { between = 0, writing = 1, ending = 2 };
std::atomic<int> state{between};
std::atomic<int> kept{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Waits for the thread that is ending the process.
[[noreturn]] void awaitEnd() {
  for (;;) pause();
}

// Writes the stop record and ends the process by the signal's default
// action. The caller has moved the state to ending.
[[noreturn]] void endBySignal(int sig) {
  sigset_t both;
  sigemptyset(&both);
  sigaddset(&both, SIGTERM);
  sigaddset(&both, SIGINT);
  pthread_sigmask(SIG_BLOCK, &both, nullptr);
  const char* text = sig == SIGINT ? intStop : termStop;
  const size_t len = sig == SIGINT ? sizeof intStop - 1 : sizeof termStop - 1;
  for (size_t done = 0; done < len;) {
    const ssize_t n = write(1, text + done, len - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);  // pending while blocked: unblocking delivers it
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  _exit(128 + sig);  // not reached
}

// Moves the state from between to ending and ends the process; if a step is
// being written, keeps the signal for its release instead. Trying again after
// keeping it closes the race with a release that has already looked at kept.
extern "C" void onStopSignal(int sig) {
  int s = between;
  if (state.compare_exchange_strong(s, ending)) endBySignal(sig);
  if (s == ending) awaitEnd();
  kept.store(sig);
  s = between;
  if (state.compare_exchange_strong(s, ending)) endBySignal(sig);
  if (s == ending) awaitEnd();
}

void catchOne(int sig) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction act {};
  act.sa_handler = onStopSignal;
  sigemptyset(&act.sa_mask);
  sigaddset(&act.sa_mask, SIGTERM);
  sigaddset(&act.sa_mask, SIGINT);
  act.sa_flags = SA_RESTART;
  sigaction(sig, &act, nullptr);
}

}  // namespace

void catchStopSignals() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  catchOne(SIGTERM);
  catchOne(SIGINT);
}

void holdStopSignals() {
  int s = between;
  if (!state.compare_exchange_strong(s, writing)) awaitEnd();
}

void releaseStopSignals() {
  state.store(between);
  const int sig = kept.load();
  if (sig == 0) return;
  int s = between;
  if (state.compare_exchange_strong(s, ending)) endBySignal(sig);
  awaitEnd();
}

}  // namespace tarno
