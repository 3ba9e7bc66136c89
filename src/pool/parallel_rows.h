// A fixed partition of the observations into blocks, and a small pool of threads
// that runs one task per block: what is computed never depends on the thread count.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarno {

constexpr int32_t maxblk = 32;   // blocks of one partition
constexpr int32_t maxthr = 64;   // threads of the pool, the calling thread included

// Rows first[b] .. first[b + 1] - 1 form block b, for b = 0..nblk-1.
struct RowBlocks {
  int32_t nblk;
  int32_t first[maxblk + 1];
};

// Partition of the m rows into nblk = clamp(m / minrows, 1, maxblk) blocks of
// consecutive rows whose sizes differ by at most one, so that every block has
// at least minrows rows whenever m >= minrows. Depends on m and minrows alone.
void rowBlocks(int32_t m, int32_t minrows, RowBlocks* rb);

// One task: computes block blk of a job; ctx is the job's data.
using BlockTask = void (*)(int32_t blk, void* ctx);

// Runs task(b, ctx) once for every b = 0..nblk-1 and returns when all have
// finished. Tasks run concurrently on the pool and must write disjoint data.
// The calling thread takes part; a worker slow to wake (its core given to
// another process) finds the blocks taken and holds nothing up. Not to be
// entered from inside a task.
void parallelBlocks(int32_t nblk, BlockTask task, void* ctx);

// With on, every parallelBlocks and parallelRows of the calling thread runs
// its blocks itself, in order, without the pool (a thread that fits one
// network while others fit theirs); off again with false. The blocks, and so
// the results, are the same either way.
void blocksInline(bool on);

// Members of a team that run one job together, each on a thread of its own.
// teamMembers gives how many may: min(most, threadCount()), but 1 inside
// blocksInline, and 1 while the processors are oversubscribed (the calling
// thread waited on a run queue for more than an eighth of the last 20 ms or
// more, from /proc/thread-self/schedstat): then a member that the scheduler
// took away would stall the others at every wait, and one thread alone
// goes faster. parallelTeam runs task(member, ctx) for member =
// 0..members-1 all at once, the calling thread as member 0, and returns when
// all have finished. The members may wait for one another with a
// TeamBarrier; what they compute must not depend on members, if the results
// are to be the same whatever the number of threads.
int32_t teamMembers(int32_t most);
void parallelTeam(int32_t members, BlockTask task, void* ctx);

// With off, teamMembers no longer watches the load (on again with true): for
// tests of the teams that must not depend on what else the machine runs.
void setLoadWatch(bool on);

// A word that threads wait on for a change. A waiter spins for a few
// microseconds, yields its processor for about 0.2 ms, then sleeps in the
// kernel; a change wakes the sleepers, and costs no system call when none
// sleeps (a notification of a C++ atomic makes one whenever any thread sleeps
// on an address that shares its wait slot).
class WaitWord {
 public:
  uint32_t load() const { return value_.load(std::memory_order_acquire); }
  // Sets the word to v and wakes every thread waiting for a change.
  void set(uint32_t v);
  // Adds k to the word and returns the new value, waking no one: a count
  // whose waiter needs only its last value calls wake() then.
  uint32_t add(uint32_t k);
  void wake();
  // Returns the word once it differs from old.
  uint32_t awaitChange(uint32_t old);

 private:
  std::atomic<uint32_t> value_{0};
  std::atomic<int32_t> sleepers_{0};
};

// A barrier for the members of one parallelTeam call: wait(members) returns
// once every one of the members has called it as often as the caller. A
// waiting member waits as on a WaitWord.
class TeamBarrier {
 public:
  void wait(int32_t members);

 private:
  alignas(64) std::atomic<int32_t> arrived_{0};
  alignas(64) WaitWord phase_;
};

// The steps of one parallelTeam call that its members have finished, for
// the others to wait on: post(k) says that step k is done (steps are posted
// in order, by whichever member makes them); await(k) returns once it is,
// waiting as on a WaitWord.
class TeamProgress {
 public:
  void post(int32_t k);
  void await(int32_t k);

 private:
  alignas(64) WaitWord done_;  // steps 0..done_-1 are done
};

// One task over rows: computes rows t0..t1-1 of a job; ctx is the job's data.
using RowTask = void (*)(int32_t t0, int32_t t1, void* ctx);

// Runs task over the rows 0..m-1 in blocks of consecutive rows, on the pool:
// blocks of at least 64 rows and of at least 32768 units of work, where one
// row costs rowwork units; one block (on the calling thread) when m is small.
// Every row belongs to exactly one task, whatever the number of threads.
void parallelRows(int32_t m, int32_t rowwork, RowTask task, void* ctx);

// Threads of the pool, the calling thread included. Unless setThreads has been
// called, taken at first use from the environment variable TARNO_THREADS
// (an integer 1..maxthr) or else the number of processors the process may use.
int32_t threadCount();

// Whether TARNO_THREADS is set to something other than an integer 1..maxthr
// (the pool then ignores it). An unset or empty variable is not ignored but absent.
bool threadsSettingIgnored();

// Sets the number of threads (at most maxthr), or with k <= 0 goes back to
// the count of the environment at the next use; the pool is rebuilt at its
// next use. For tests and benchmarks; not to be called during a parallelBlocks.
void setThreads(int32_t k);

}  // namespace tarno
