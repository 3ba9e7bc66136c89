// Tests of the fixed row partition and the thread pool: every row in exactly
// one block, every task run exactly once, whatever the number of threads.
#include "pool/parallel_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace tarno {
namespace {

// Blocks of consecutive rows covering 0..m-1, sizes within one of each
// other, at least minrows rows each when m allows, at most maxblk blocks.
TEST(LmParallel, PartitionCoversTheRowsInEvenBlocks) {
  struct Case {
    int32_t m, minrows, nblk;
  };
  const Case cases[] = {{7000, 442, 15}, {7000, 112, 32}, {2000, 1600, 1}, {2000, 128, 15},
                        {441, 442, 1},   {1, 128, 1},     {0, 128, 1},     {100000, 1, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m);
    RowBlocks rb{};
    rowBlocks(c.m, c.minrows, &rb);
    EXPECT_EQ(rb.nblk, c.nblk);
    EXPECT_EQ(rb.first[0], 0);
    EXPECT_EQ(rb.first[rb.nblk], c.m);
    int32_t small = c.m, big = 0;
    for (int32_t b = 0; b < rb.nblk; ++b) {
      const int32_t size = rb.first[b + 1] - rb.first[b];
      small = std::min(small, size);
      big = std::max(big, size);
    }
    EXPECT_LE(big - small, 1);
    if (c.m >= c.minrows) {
      EXPECT_GE(small, c.minrows);
    }
  }
}

std::atomic<int32_t> hits[maxblk];

void count(int32_t blk, void*) { hits[blk].fetch_add(1); }

struct Rows {
  std::vector<int32_t> seen;
};

void mark(int32_t t0, int32_t t1, void* ctx) {
  Rows& rows = *static_cast<Rows*>(ctx);
  for (int32_t t = t0; t < t1; ++t) rows.seen[t] += 1;
}

// parallelBlocks runs each block once and parallelRows each row once, with 1, 2 and 15
// threads, over many jobs in a row (the workers sleep and wake between them).
TEST(LmParallel, EveryTaskRunsOnceWithAnyThreadCount) {
  for (int32_t k : {1, 2, 15}) {
    SCOPED_TRACE(k);
    setThreads(k);
    EXPECT_EQ(threadCount(), k);
    for (int32_t job = 0; job < 200; ++job) {
      const int32_t nblk = 1 + job % maxblk;
      for (auto& h : hits) h.store(0);
      parallelBlocks(nblk, count, nullptr);
      for (int32_t b = 0; b < maxblk; ++b) ASSERT_EQ(hits[b].load(), b < nblk ? 1 : 0) << "job " << job;
    }
    for (int32_t m : {0, 1, 63, 5000, 7000}) {
      Rows rows{std::vector<int32_t>(m, 0)};
      parallelRows(m, 441, mark, &rows);
      for (int32_t t = 0; t < m; ++t) ASSERT_EQ(rows.seen[t], 1) << "row " << t << " of " << m;
    }
  }
  setThreads(0);
}

// A team job: each member writes its mark for the round, and after the
// barrier checks every other member's; member r mod members posts step r
// after writing its value, and the others read the value after awaiting it.
struct TeamJob {
  static constexpr int32_t rounds = 300;
  int32_t members;
  TeamBarrier barrier;
  TeamProgress progress;
  std::atomic<int32_t> runs[maxthr];
  std::atomic<int32_t> wrong{0};
  int32_t mark[maxthr];
  int32_t value[rounds];
};

void teamTask(int32_t member, void* ctx) {
  TeamJob& job = *static_cast<TeamJob*>(ctx);
  job.runs[member].fetch_add(1);
  for (int32_t r = 0; r < TeamJob::rounds; ++r) {
    job.mark[member] = r;
    job.barrier.wait(job.members);
    for (int32_t m = 0; m < job.members; ++m) {
      if (job.mark[m] != r) job.wrong.fetch_add(1);
    }
    if (r % job.members == member) {
      job.value[r] = 7 * r;
      job.progress.post(r);
    } else {
      job.progress.await(r);
      if (job.value[r] != 7 * r) job.wrong.fetch_add(1);
    }
    job.barrier.wait(job.members);
  }
}

// Every member of a team runs once, all at the same time: the barriers and
// the posted steps order their writes and reads, with teams of one member up
// to every thread, and a team of one inside blocksInline.
TEST(LmParallel, TeamMembersRunTogetherAndSeeEachOthersWrites) {
  setLoadWatch(false);
  for (int32_t k : {1, 2, 15}) {
    SCOPED_TRACE(k);
    setThreads(k);
    EXPECT_EQ(teamMembers(maxthr), k);
    EXPECT_EQ(teamMembers(0), 1);
    for (int32_t members = 1; members <= k; ++members) {
      SCOPED_TRACE(members);
      TeamJob job{};
      job.members = teamMembers(members);
      ASSERT_EQ(job.members, members);
      parallelTeam(job.members, teamTask, &job);
      EXPECT_EQ(job.wrong.load(), 0);
      for (int32_t m = 0; m < maxthr; ++m) EXPECT_EQ(job.runs[m].load(), m < members ? 1 : 0);
    }
    blocksInline(true);
    EXPECT_EQ(teamMembers(maxthr), 1);
    blocksInline(false);
  }
  setThreads(0);
  setLoadWatch(true);
}

// With twice as many busy threads as processors, the calling thread waits
// on the run queue, and teams have one member until the load is gone.
TEST(LmParallel, TeamsHaveOneMemberWhileTheProcessorsAreOversubscribed) {
  setThreads(4);
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  const int32_t cpus = static_cast<int32_t>(std::max(std::thread::hardware_concurrency(), 1u));
  for (int32_t k = 0; k < 2 * cpus; ++k)
    busy.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  // Work of the calling thread's own, looking at the load as a fit does.
  int32_t seen = 4;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  while (std::chrono::steady_clock::now() < end) seen = std::min(seen, teamMembers(4));
  stop = true;
  for (std::thread& t : busy) t.join();
  EXPECT_EQ(seen, 1);
  setThreads(0);
}

// A waiter asleep in the kernel is woken by each change: two threads hand a
// turn back and forth, one of them pausing past the spin before each hand-back
// so that the other sleeps; a lost wake-up would hang the test.
TEST(LmParallel, WaitWordWakesASleepingWaiter) {
  WaitWord ping, pong;
  constexpr uint32_t rounds = 200;
  std::thread other([&] {
    for (uint32_t k = 1; k <= rounds; ++k) {
      ping.awaitChange(k - 1);
      std::this_thread::sleep_for(std::chrono::microseconds(k % 2 == 0 ? 300 : 0));
      if (k % 3 == 0) {
        pong.add(1);
        pong.wake();
      } else {
        pong.set(k);
      }
    }
  });
  for (uint32_t k = 1; k <= rounds; ++k) {
    ping.set(k);
    EXPECT_EQ(pong.awaitChange(k - 1), k);
  }
  other.join();
  EXPECT_EQ(pong.load(), rounds);
}

// The thread count comes from TARNO_THREADS when it is an integer 1..maxthr,
// and otherwise from the processors the process may use.
TEST(LmParallel, ThreadCountFromTheEnvironment) {
  setThreads(0);
  unsetenv("TARNO_THREADS");
  const int32_t usable = threadCount();
  EXPECT_GE(usable, 1);
  struct Case {
    const char* text;
    int32_t want;
  };
  const Case cases[] = {{"3", 3}, {"1", 1}, {"64", 64}, {"0", usable}, {"65", usable}, {"2x", usable}, {"", usable}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    setenv("TARNO_THREADS", c.text, 1);
    setThreads(0);
    EXPECT_EQ(threadCount(), c.want);
  }
  unsetenv("TARNO_THREADS");
  setThreads(0);
}

}  // namespace
}  // namespace tarno
