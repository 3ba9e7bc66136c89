// The fixed row partition and the thread pool that runs one task per block.
// Workers are started once and wait between jobs; a job allocates nothing.
#include "pool/parallel_rows.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace tarno {

void rowBlocks(int32_t m, int32_t minrows, RowBlocks* rb) {
  const int32_t each = std::max(minrows, int32_t{1});
  const int32_t nblk = std::clamp(m / each, int32_t{1}, maxblk);
  rb->nblk = nblk;
  for (int32_t b = 0; b <= nblk; ++b) rb->first[b] = static_cast<int32_t>(static_cast<int64_t>(b) * m / nblk);
}

namespace {

// The pool: nthr - 1 workers beside the calling thread, each waiting on a
// ticket of its own. A job of nblk blocks hands tickets to min(nblk - 1,
// workers) of them; they and the caller claim blocks from the job's word
// until none is left, and the caller returns once every block is finished.
// The word holds the job's number beside its next block, so a worker claims
// blocks only of the job it has read: a worker that wakes late, after the
// others have taken every block (the scheduler gave its core to another
// process), finds nothing to do and waits again, and no job waits for a
// worker that has no block.
//
// Jobs come in quick succession during a fit (every residual and Jacobian
// evaluation, every factorisation), so a waiting thread first spins for a
// few microseconds, then yields its processor for about 0.2 ms (the gaps
// between the steps of one factorisation at capacity: with 64 yields the run
// took 0.45 s, with 512 0.40 s), and only then sleeps in the kernel: a job
// then starts in well under a microsecond instead of after one wake-up per
// worker, a thread that waits for one the scheduler took away gives it its
// processor back, and an idle pool burns no processor time beyond those waits.
constexpr int32_t spins = 256;   // pauses before a wait yields
constexpr int32_t yields = 512;  // yields before it sleeps

// One pause of a spinning wait: the processor's own hint where there is one.
inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

struct alignas(64) Slot {
  WaitWord ticket;  // the number of the worker's latest job
};

// The job word: bits 32..63 the job's number, 16..31 its blocks, 0..15 the
// next block to hand out.
constexpr uint64_t jobWord(uint32_t job, int32_t nblk, int32_t next) {
  return uint64_t{job} << 32 | uint64_t(nblk) << 16 | uint64_t(next);
}

struct Pool {
  int32_t nthr = 0;        // 0 until the count is known
  int32_t nworkers = 0;    // workers running
  std::thread workers[maxthr];
  Slot slots[maxthr];
  uint32_t jobs = 0;  // jobs handed out so far (the caller's count)
  // Read by a worker at each ticket, perhaps late, while the caller moves on.
  std::atomic<bool> quit{false};
  BlockTask task = nullptr;
  void* ctx = nullptr;
  alignas(64) std::atomic<uint64_t> word{0};
  alignas(64) WaitWord finished;  // blocks of the current job finished
};

Pool pool;

// The calling thread runs its blocks itself (blocksInline).
thread_local bool inlineblocks = false;

// Processors this process may run on, at least 1.
int32_t usablecpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(static_cast<int32_t>(std::thread::hardware_concurrency()), int32_t{1});
}

// The thread count TARNO_THREADS asks for: an integer 1..maxthr; 0 when the
// variable is unset or empty, -1 when it holds anything else.
int32_t threadsAsked() {
  const char* text = std::getenv("TARNO_THREADS");
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const long k = std::strtol(text, &end, 10);
  if (end != text && *end == '\0' && k >= 1 && k <= maxthr) return static_cast<int32_t>(k);
  return -1;
}

// TARNO_THREADS when it is an integer 1..maxthr, else the usable processors.
int32_t startcount() {
  const int32_t k = threadsAsked();
  if (k > 0) return k;
  return std::min(usablecpus(), maxthr);
}

// Claims and runs blocks of the current job until none is left.
void runblocks() {
  uint64_t word = pool.word.load(std::memory_order_acquire);
  for (;;) {
    const int32_t next = static_cast<int32_t>(word & 0xffff);
    const int32_t nblk = static_cast<int32_t>(word >> 16 & 0xffff);
    if (next >= nblk) return;
    // On failure word is reloaded: another block, or another job.
    if (!pool.word.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      continue;
    pool.task(next, pool.ctx);
    if (pool.finished.add(1) == static_cast<uint32_t>(nblk)) pool.finished.wake();
    word = pool.word.load(std::memory_order_acquire);
  }
}

// Worker w, started when its ticket was seen: it runs the jobs of the later tickets.
void workerloop(int32_t w, uint32_t seen) {
  for (;;) {
    seen = pool.slots[w].ticket.awaitChange(seen);
    if (pool.quit) return;
    runblocks();
  }
}

// Hands the current job (or the quit) to workers 0..nwake-1.
void callworkers(int32_t nwake) {
  for (int32_t k = 0; k < nwake; ++k) {
    pool.slots[k].ticket.set(pool.jobs);
  }
}

void stopworkers() {
  pool.quit = true;
  ++pool.jobs;
  callworkers(pool.nworkers);
  for (int32_t k = 0; k < pool.nworkers; ++k) pool.workers[k].join();
  pool.nworkers = 0;
  pool.quit = false;
}

// Stops the workers when the process ends normally.
struct PoolEnd {
  ~PoolEnd() { stopworkers(); }
};
PoolEnd poolend;

void startworkers() {
  if (pool.nthr == 0) pool.nthr = startcount();
  for (int32_t k = 0; k + 1 < pool.nthr; ++k) {
    pool.workers[k] = std::thread(workerloop, k, pool.slots[k].ticket.load());
  }
  pool.nworkers = pool.nthr - 1;
}

struct RowJob {
  RowBlocks rb;
  RowTask task;
  void* ctx;
};

void rowblock(int32_t blk, void* ctx) {
  const RowJob& job = *static_cast<const RowJob*>(ctx);
  job.task(job.rb.first[blk], job.rb.first[blk + 1], job.ctx);
}

}  // namespace

void parallelRows(int32_t m, int32_t rowwork, RowTask task, void* ctx) {
  constexpr int32_t blockwork = 32768;
  RowJob job{{}, task, ctx};
  rowBlocks(m, std::max(int32_t{64}, blockwork / std::max(rowwork, int32_t{1})), &job.rb);
  if (job.rb.nblk == 1) {
    task(0, m, ctx);
    return;
  }
  parallelBlocks(job.rb.nblk, rowblock, &job);
}

bool threadsSettingIgnored() { return threadsAsked() < 0; }

int32_t threadCount() {
  if (pool.nthr == 0) pool.nthr = startcount();
  return pool.nthr;
}

void setThreads(int32_t k) {
  stopworkers();
  pool.nthr = k <= 0 ? 0 : std::min(k, maxthr);
}

void blocksInline(bool on) { inlineblocks = on; }

// Hands the job of nblk blocks to the workers, takes part and waits until
// every block is finished. As a team's member 0, the caller runs block 0 and
// the workers take the others.
void runjob(int32_t nblk, BlockTask task, void* ctx, bool team) {
  if (pool.nworkers + 1 != pool.nthr) startworkers();
  pool.task = task;
  pool.ctx = ctx;
  pool.finished.set(0);
  ++pool.jobs;
  pool.word.store(jobWord(pool.jobs, nblk, team ? 1 : 0), std::memory_order_release);
  callworkers(std::min(nblk - 1, pool.nworkers));
  if (team) {
    task(0, ctx);
    pool.finished.add(1);
  } else {
    runblocks();
  }
  for (uint32_t done = pool.finished.load(); done != static_cast<uint32_t>(nblk);)
    done = pool.finished.awaitChange(done);
}

void parallelBlocks(int32_t nblk, BlockTask task, void* ctx) {
  if (inlineblocks || threadCount() == 1 || nblk == 1) {
    for (int32_t b = 0; b < nblk; ++b) task(b, ctx);
    return;
  }
  runjob(nblk, task, ctx, false);
}

// The calling thread's time waiting on a run queue, in nanoseconds, from
// /proc/thread-self/schedstat (run time, wait time, slices); -1 where it
// cannot be read.
int64_t runQueueWait() {
  const int fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[96];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return -1;
  text[got] = '\0';
  char* end = nullptr;
  std::strtoll(text, &end, 10);
  const char* wait = end;
  const long long w = std::strtoll(wait, &end, 10);
  return end == wait ? -1 : w;
}

std::atomic<bool> loadWatched{true};

// Whether the processors are oversubscribed, as the calling thread sees it:
// over the last look's interval (at least lookEvery) it waited on a run
// queue for more than an eighth of the wall time. Between looks the last
// answer holds; each thread looks for itself.
bool oversubscribed() {
  using Clock = std::chrono::steady_clock;
  constexpr auto lookEvery = std::chrono::milliseconds(20);
  thread_local Clock::time_point last{};
  thread_local int64_t lastWait = -1;
  thread_local bool busy = false;
  const Clock::time_point now = Clock::now();
  if (now - last < lookEvery) return busy;
  const int64_t wait = runQueueWait();
  if (wait >= 0 && lastWait >= 0) {
    const int64_t wall = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count();
    busy = 8 * (wait - lastWait) > wall;
  }
  last = now;
  lastWait = wait;
  return busy;
}

void setLoadWatch(bool on) { loadWatched = on; }

// The load is looked at only where a team could have more than one member.
int32_t teamMembers(int32_t most) {
  const int32_t members = inlineblocks ? 1 : std::clamp(most, int32_t{1}, threadCount());
  return members > 1 && loadWatched && oversubscribed() ? 1 : members;
}

// Each of the members - 1 workers called takes one of blocks 1..members-1:
// a member that waits at a barrier does not finish while another is still
// to start, so no worker takes two.
void parallelTeam(int32_t members, BlockTask task, void* ctx) {
  if (members == 1) {
    task(0, ctx);
    return;
  }
  runjob(members, task, ctx, true);
}

// A sleeper counts itself before its last look at the word and the kernel's
// own; a change is made before the sleepers are counted, all in one total
// order (sequentially consistent), so that either the sleeper sees the change
// or the changer sees the sleeper.
uint32_t WaitWord::awaitChange(uint32_t old) {
  for (int32_t k = 0; k < spins + yields; ++k) {
    const uint32_t now = value_.load(std::memory_order_acquire);
    if (now != old) return now;
    if (k < spins) {
      pause();
    } else {
      sched_yield();
    }
  }
  for (;;) {
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    value_.wait(old, std::memory_order_seq_cst);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    const uint32_t now = value_.load(std::memory_order_acquire);
    if (now != old) return now;
  }
}

void WaitWord::wake() {
  if (sleepers_.load(std::memory_order_seq_cst) != 0) value_.notify_all();
}

void WaitWord::set(uint32_t v) {
  value_.store(v, std::memory_order_seq_cst);
  wake();
}

uint32_t WaitWord::add(uint32_t k) { return value_.fetch_add(k, std::memory_order_seq_cst) + k; }

void TeamBarrier::wait(int32_t members) {
  if (members == 1) return;
  const uint32_t phase = phase_.load();
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == members) {
    arrived_.store(0, std::memory_order_relaxed);
    phase_.set(phase + 1);
    return;
  }
  phase_.awaitChange(phase);
}

void TeamProgress::post(int32_t k) { done_.set(static_cast<uint32_t>(k + 1)); }

void TeamProgress::await(int32_t k) {
  for (uint32_t done = done_.load(); static_cast<int32_t>(done) <= k;) done = done_.awaitChange(done);
}

}  // namespace tarno
