// The estimation loop: counts one after another, or at once on threads of their
// own that log their records for the calling thread to write in count order.
#include "run/fit_range.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "estimate/fit_diagnostics.h"
#include "estimate/fit_network.h"
#include "estimate/random_start.h"
#include "network/net_report.h"
#include "numlib/lm_qr.h"
#include "pool/parallel_rows.h"
#include "records/record_log.h"
#include "records/record_writer.h"
#include "run/stop_signals.h"
#include "state/run_state.h"

namespace tarno {

namespace {

// Console progress lines at the start of one pass of the estimation loop.
void announcePass() {
  RecordWriter& con = RecordWriter::console();
  con.writeFree();
  con.writeFree({" Working ..."});
  con.writeFree();
}

// One count's work on the calling thread: shape, search, fit, records. With
// direct, the records go to the files, a stop signal held while they are
// written and the result set settled at their end; otherwise they go to the
// thread's capture, and the main thread writes and settles them.
void fitCount(int32_t nv, int32_t h, bool direct) {
  shape.nv = nv;
  shape.nq = h;
  shape.nw = shape.nq * shape.nv + shape.nq + 1;
  RNDSTA();
  startFitDiagnostics();
  FITNET();
  if (direct) holdStopSignals();
  endFitDiagnostics();
  writeStartingWeights();
  netReport();
  writeFitDiagnostics();
  if (!direct) return;
  RecordWriter::settleResults();
  releaseStopSignals();
}

// Counts above 0 in the range.
int32_t positiveCounts() { return std::max(rset.hmax - std::max(rset.hmin, int32_t{1}) + 1, int32_t{0}); }

// The counts at once: the shared state of the threads and the calling thread.
struct RangeJob {
  int32_t nv = 0;
  int32_t first = 0;  // smallest count above 0
  int32_t ncounts = 0;
  std::atomic<int32_t> next{0};  // counts are taken largest first
  std::mutex lock;
  std::condition_variable finished;
  std::vector<char> done;                   // per count, under lock
  std::vector<std::unique_ptr<RecordLog>> logs;  // per count
};

// A thread's loop: takes the next count, fits it with its records going to
// the count's log, until none is left. Its row blocks stay on this thread.
void fitterLoop(RangeJob* job) {
  blocksInline(true);
  std::fill_n(xscale, maxw, 1.0);
  RecordWriter* const ws[] = {&report, &parf, &fitf, &derf, &diagnosticsWriter()};
  for (;;) {
    const int32_t k = job->next.fetch_add(1);
    if (k >= job->ncounts) return;
    const int32_t idx = job->ncounts - 1 - k;
    RecordWriter::capture(job->logs[idx].get(), ws, 5);
    fitCount(job->nv, job->first + idx, false);
    RecordWriter::capture(nullptr, nullptr, 0);
    {
      std::lock_guard<std::mutex> g(job->lock);
      job->done[idx] = 1;
    }
    job->finished.notify_all();
  }
}

}  // namespace

int32_t rangeThreads() {
  const int32_t ncounts = positiveCounts();
  const int32_t nwmax = rset.hmax * shape.nv + rset.hmax + 1;
  // A negative count (never refused) goes through the one-after-another
  // loop as it always has.
  if (rset.hmin < 0 || threadCount() < 2 || ncounts < 2 || ncounts <= lmQrBlocks(rset.ntobs, nwmax)) return 1;
  return std::min(threadCount(), ncounts);
}

void fitRange() {
  const int32_t nthreads = rangeThreads();
  if (nthreads == 1) {
    for (int32_t h = rset.hmin; h <= rset.hmax; ++h) {
      announcePass();
      if (h != 0) fitCount(shape.nv, h, true);
    }
    return;
  }

  RangeJob job;
  job.nv = shape.nv;
  job.first = std::max(rset.hmin, int32_t{1});
  job.ncounts = positiveCounts();
  job.done.assign(size_t(job.ncounts), 0);
  for (int32_t k = 0; k < job.ncounts; ++k) job.logs.push_back(std::make_unique<RecordLog>());
  // The threads are local: a stop while they run ends the process at once
  // (endRun), neither joining them nor tearing anything down under them.
  std::vector<std::thread> fitters;
  for (int32_t k = 0; k < nthreads; ++k) fitters.emplace_back(fitterLoop, &job);

  RecordWriter* const ws[] = {&RecordWriter::console(), &report, &parf, &fitf, &derf, &diagnosticsWriter()};
  for (int32_t h = rset.hmin; h <= rset.hmax; ++h) {
    announcePass();
    if (h <= 0) continue;
    const int32_t idx = h - job.first;
    {
      std::unique_lock<std::mutex> g(job.lock);
      job.finished.wait(g, [&] { return job.done[idx] != 0; });
    }
    holdStopSignals();
    job.logs[idx]->replay(ws, 6);
    RecordWriter::settleResults();
    releaseStopSignals();
    job.logs[idx].reset();
  }
  for (std::thread& t : fitters) t.join();
}

}  // namespace tarno
