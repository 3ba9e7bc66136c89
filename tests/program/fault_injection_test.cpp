// Whole-program runs with one call on a result file failing (the preloaded
// library of tests/support/fault_preload.cpp), and runs that meet the file
// size limit while networks are fitted at once: each ends with the
// undisturbed files and status 0, or with status 2, its message, and every
// result file cut at one and the same network boundary of the undisturbed run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/control_text.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/series.h"

namespace tarno {
namespace {

using test::ControlSpec;
using test::ScratchDir;

// Under AddressSanitizer the preload comes before the sanitizer's runtime,
// which the runtime allows only when told; its runs are slower, so fewer are sampled.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// The result files of a run, the diagnostics file included, in the order
// they are created.
const std::vector<std::string> resultNames = {"report.out", "param.out", "fitted.out", "deriv.out", "diag.csv"};

// Every result file on, exponents on (so the derivatives are written).
ControlSpec allFiles(int ntobs, int nlag, int hmax) {
  ControlSpec s;
  s.title = "Henon map, every result file";
  s.ntobs = ntobs;
  s.nlag = nlag;
  s.hmin = 1;
  s.hmax = hmax;
  s.lesw = 1;
  s.parsw = 1;
  s.fitsw = 1;
  s.dersw = 1;
  return s;
}

void prepare(const ScratchDir& dir, const ControlSpec& s) {
  dir.put("run.ctl", test::controlText(s));
  dir.put("data.dat", test::dataText(test::henonOrbit(s.ntobs + s.nlag, 0.1, 0.2, 102), s.nlag));
}

test::Launch launchOf(int threads, std::vector<std::pair<std::string, std::string>> env = {}) {
  test::Launch launch;
  launch.env = std::move(env);
  launch.env.emplace_back("TARNO_THREADS", std::to_string(threads));
  launch.env.emplace_back("TARNO_DIAGNOSTICS", "diag.csv");
  return launch;
}

// The launch of a run with the preload: no fault (only counts, when
// countsFile is given), or the k-th call of kind failing with errno e (0: a
// short count).
test::Launch preloaded(int threads, const std::string& kind, long k, int e, const std::string& countsFile = "") {
  std::string files;
  for (const std::string& n : resultNames) files += (files.empty() ? "" : ":") + n;
  std::vector<std::pair<std::string, std::string>> env = {{"LD_PRELOAD", TARNO_FAULT_PRELOAD},
                                                          {"TARNO_FAULT_FILES", files}};
  if (!kind.empty()) {
    env.emplace_back("TARNO_FAULT_CALL", kind);
    env.emplace_back("TARNO_FAULT_AT", std::to_string(k));
    env.emplace_back("TARNO_FAULT_ERRNO", std::to_string(e));
  }
  if (!countsFile.empty()) env.emplace_back("TARNO_FAULT_COUNTS", countsFile);
  if (sanitized) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
  }
  return launchOf(threads, env);
}

// The line with its field col (counted from 0, comma-separated) replaced by
// "s"; a line with fewer fields stays as it is.
std::string maskField(const std::string& line, size_t col) {
  size_t from = 0;
  for (size_t k = 0; k < col; ++k) {
    from = line.find(',', from);
    if (from == std::string::npos) return line;
    ++from;
  }
  const size_t to = line.find(',', from);
  return line.substr(0, from) + "s" + (to == std::string::npos ? "" : line.substr(to));
}

// The diagnostics with the seconds of every fit, the one column that differs
// between two runs, as "s" (the column is found by its name in the header); a
// last line without its line end stays without.
std::string withoutSeconds(const std::string& diag) {
  const size_t eoh = diag.find('\n');
  const std::string header = diag.substr(0, eoh);
  const size_t at = header.find("seconds");
  if (eoh == std::string::npos || at == std::string::npos) return diag;
  const size_t col = size_t(std::count(header.begin(), header.begin() + long(at), ','));
  std::string out = header;
  for (size_t from = eoh + 1; from < diag.size();) {
    const size_t eol = diag.find('\n', from);
    out += '\n' + maskField(diag.substr(from, eol == std::string::npos ? std::string::npos : eol - from), col);
    if (eol == std::string::npos) return out;
    from = eol + 1;
  }
  return out + '\n';
}

// The files of one finished run, "(none)" for a file that does not exist.
std::vector<std::string> filesOf(const ScratchDir& dir) {
  std::vector<std::string> got;
  for (const std::string& n : resultNames) got.push_back(dir.has(n) ? dir.get(n) : "(none)");
  got.back() = withoutSeconds(got.back());
  return got;
}

int summaryLines(const std::string& console) {
  int n = 0;
  for (const std::string& l : test::splitLines(console))
    if (l.rfind("  Hiddens ", 0) == 0) ++n;
  return n;
}

// An undisturbed run with every file on, and where each of its files stands
// at each network boundary: cut[b][i] is file i after b networks (b = 0: the
// header and baseline only).
struct Undisturbed {
  std::string console;
  std::vector<std::string> files;
  std::vector<std::vector<size_t>> cut;

  void findBoundaries(int nnets) {
    // Where network h's block begins in each file, in the order of
    // resultNames: at the h-th occurrence of the text that begins a block.
    auto nth = [](const std::string& text, const std::string& head, int h) {
      size_t p = 0;
      for (int k = 0; k < h && p != std::string::npos; ++k) p = text.find(head, k == 0 ? 0 : p + 1);
      return p;
    };
    auto begins = [&](int h) {
      return std::vector<size_t>{nth(files[0], "\n\n  Hiddens", h) + 1, nth(files[1], "  Initial Est.:", h),
                                 nth(files[2], "\n  One-Step Forecast:", h), nth(files[3], "\n   Derivatives:", h),
                                 nth(files[4], "\n", h) + 1};
    };
    for (int b = 0; b < nnets; ++b) cut.push_back(begins(b + 1));
    std::vector<size_t> whole;
    for (const std::string& f : files) whole.push_back(f.size());
    cut.push_back(whole);
    for (size_t b = 0; b < cut.size(); ++b) {
      for (size_t i = 0; i < resultNames.size(); ++i) {
        ASSERT_NE(cut[b][i], std::string::npos) << resultNames[i] << " at boundary " << b;
        if (b > 0) {
          ASSERT_LT(cut[b - 1][i], cut[b][i]) << resultNames[i] << " at boundary " << b;
        }
      }
    }
  }
};

Undisturbed undisturbed(const ControlSpec& s, const test::Launch& launch, int nnets) {
  ScratchDir dir;
  prepare(dir, s);
  const test::ProcessRun run = test::runProcess(dir, test::tarnoBinary(), {"run.ctl"}, launch);
  EXPECT_EQ(run.status, exitOk) << run.out << run.err;
  Undisturbed u{run.out, filesOf(dir), {}};
  u.findBoundaries(nnets);
  return u;
}

// What is wrong with a run's end, or "" when it is one of the two sound ends:
// status 0 with the undisturbed files and console, or status 2 with its
// message last on the console (reason, when given, in it), what came before
// a beginning of the undisturbed console, and every file cut at one network
// boundary b of the undisturbed run, or (when the run stopped before the
// header was written) every file empty or not created. The console then
// holds b or b + 1 summary lines: the report fails at its close after
// network b + 1's lines are on the console.
std::string judge(const test::ProcessRun& run, const std::vector<std::string>& got, const Undisturbed& u,
                  const std::string& reason) {
  std::ostringstream why;
  if (!run.err.empty()) why << "standard error: " << run.err.substr(0, 300) << "; ";
  if (run.status == exitOk) {
    if (run.out != u.console) why << "status 0 with another console; ";
    if (got != u.files) why << "status 0 with other files; ";
    return why.str();
  }
  if (run.status != exitFileError) return why.str() + "status " + std::to_string(run.status);
  const size_t last = run.out.size() < 2 ? std::string::npos : run.out.rfind('\n', run.out.size() - 2);
  const std::string message = run.out.substr(last == std::string::npos ? 0 : last + 1);
  const std::string before = run.out.substr(0, run.out.size() - message.size());
  bool named = false;
  for (const std::string& n : resultNames)
    named = named || message.find(" result file " + n + ": " + reason) != std::string::npos;
  if (message.rfind("  File error: cannot ", 0) != 0 || !named) why << "message " << message;
  if (u.console.compare(0, before.size(), before) != 0) why << "console not a beginning of the undisturbed one; ";
  int at = -2;
  if (std::all_of(got.begin(), got.end(), [](const std::string& f) { return f.empty() || f == "(none)"; })) at = -1;
  for (size_t b = 0; b < u.cut.size() && at == -2; ++b) {
    bool all = true;
    for (size_t i = 0; i < got.size(); ++i) all = all && got[i] == u.files[i].substr(0, u.cut[b][i]);
    if (all) at = int(b);
  }
  if (at == -2) {
    why << "files at no boundary:";
    for (size_t i = 0; i < got.size(); ++i) why << " " << resultNames[i] << " " << got[i].size();
    return why.str();
  }
  const int s = summaryLines(before);
  if (s < std::max(at, 0) || s > at + 1) why << s << " summary lines on the console, files at boundary " << at;
  return why.str();
}

// The calls of each kind that a run makes on its result files.
std::map<std::string, long> callCounts(const ControlSpec& s, int threads) {
  ScratchDir dir;
  prepare(dir, s);
  const test::ProcessRun run =
      test::runProcess(dir, test::tarnoBinary(), {"run.ctl"}, preloaded(threads, "", 0, 0, dir.path("counts.txt")));
  EXPECT_EQ(run.status, exitOk) << run.out << run.err;
  std::map<std::string, long> counts;
  std::istringstream in(dir.get("counts.txt"));
  std::string kind;
  long n = 0;
  while (in >> kind >> n) counts[kind] = n;
  return counts;
}

// k = 1..n, or when n is larger than limit: 1, n and limit - 2 others drawn
// with a fixed seed.
std::vector<long> sampleOf(long n, long limit, unsigned seed) {
  std::vector<long> ks;
  if (n <= limit) {
    for (long k = 1; k <= n; ++k) ks.push_back(k);
    return ks;
  }
  std::mt19937 gen(seed);
  std::uniform_int_distribution<long> pick(2, n - 1);
  ks = {1, n};
  while (long(ks.size()) < limit) {
    const long k = pick(gen);
    if (std::find(ks.begin(), ks.end(), k) == ks.end()) ks.push_back(k);
  }
  std::sort(ks.begin(), ks.end());
  return ks;
}

// The faults of the sweep: a call kind and an errno (0: a short count).
struct Fault {
  const char* kind;
  int err;
  const char* name;
};
const Fault faults[] = {
    {"write", ENOSPC, "ENOSPC"}, {"write", 0, "short"},  {"fwrite", EIO, "EIO"},     {"fwrite", 0, "short"},
    {"fflush", ENOSPC, "ENOSPC"}, {"fclose", EIO, "EIO"}, {"close", EIO, "EIO"},     {"open", EACCES, "EACCES"},
    {"open", EMFILE, "EMFILE"},   {"fstat", EIO, "EIO"},
};

// Runs at once, as many as a small machine takes without slowing each.
constexpr size_t batch = 4;

// The sweep at one thread count: every k of every call kind, each fault, each
// run judged; prints the table of runs, good and bad runs per call kind and fault.
void sweep(int threads) {
  // 100 observations with 2 lags: each network's fitted-values block (5.6 KB)
  // and derivatives block (3.9 KB) goes out in more than one 4 KiB write.
  const ControlSpec s = allFiles(100, 2, 3);
  const Undisturbed u = undisturbed(s, launchOf(threads), 3);
  // The preload changes nothing of an undisturbed run.
  {
    ScratchDir dir;
    prepare(dir, s);
    const test::ProcessRun run = test::runProcess(dir, test::tarnoBinary(), {"run.ctl"}, preloaded(threads, "", 0, 0));
    ASSERT_EQ(run.status, exitOk) << run.out << run.err;
    ASSERT_EQ(run.out, u.console);
    ASSERT_EQ(filesOf(dir), u.files);
  }
  std::map<std::string, long> counts = callCounts(s, threads);
  for (const char* kind : {"write", "fwrite", "fflush", "fclose", "close", "open", "fstat"})
    ASSERT_GT(counts[kind], 0) << kind;

  struct Job {
    const Fault* fault;
    long k;
  };
  std::vector<Job> jobs;
  for (const Fault& f : faults) {
    // Every k; under the sanitizer at most 40 of each.
    const long limit = sanitized ? 40 : counts[f.kind];
    for (long k : sampleOf(counts[f.kind], limit, 2027u + unsigned(&f - faults))) jobs.push_back({&f, k});
  }
  std::map<std::string, std::array<int, 2>> table;  // "kind fault": good, bad
  int bad = 0;
  for (size_t first = 0; first < jobs.size(); first += batch) {
    const size_t end = std::min(jobs.size(), first + batch);
    std::vector<std::unique_ptr<ScratchDir>> dirs;
    std::vector<test::Started> started;
    for (size_t j = first; j < end; ++j) {
      dirs.push_back(std::make_unique<ScratchDir>());
      prepare(*dirs.back(), s);
      started.push_back(test::startProcess(*dirs.back(), test::tarnoBinary(), {"run.ctl"},
                                           preloaded(threads, jobs[j].fault->kind, jobs[j].k, jobs[j].fault->err)));
    }
    for (size_t j = first; j < end; ++j) {
      const Job& job = jobs[j];
      const test::ProcessRun run = test::finish(started[j - first]);
      const std::string reason = std::strerror(job.fault->err != 0 ? job.fault->err : EIO);
      const std::string why = judge(run, filesOf(*dirs[j - first]), u, reason);
      table[std::string(job.fault->kind) + " " + job.fault->name][why.empty() ? 0 : 1]++;
      if (!why.empty() && ++bad <= 10)
        ADD_FAILURE() << job.fault->kind << " " << job.fault->name << " at call " << job.k << ": " << why;
    }
  }
  std::cout << "Fault sweep at " << threads << " thread(s): call kind, fault, runs, good, bad\n";
  for (const auto& [name, gb] : table)
    std::cout << "  " << name << " " << gb[0] + gb[1] << " " << gb[0] << " " << gb[1] << "\n";
  EXPECT_EQ(bad, 0);
}

TEST(FaultInjection, EveryCallOnAResultFileFailingLeavesOnlyFinishedNetworksOneThread) { sweep(1); }

// With three threads the three networks are fitted at once, and the files
// are written by the main thread while the others still fit.
TEST(FaultInjection, EveryCallOnAResultFileFailingLeavesOnlyFinishedNetworksThreeThreads) { sweep(3); }

TEST(FaultInjection, FileSizeLimitWhileNetworksAreFittedAtOnceIsAlwaysAFileError) {
  // 500 observations, 3 lags, networks of 1 to 8 hidden units fitted four at
  // a time, every file on, the files of the process limited to 60 KiB: the
  // fitted-values file meets the limit while other threads fit. Each run must
  // end with status 2 and the write error, never by a signal, with every file
  // at one boundary; several runs at once, as a study of many runs does.
  const ControlSpec s = allFiles(500, 3, 8);
  const Undisturbed u = undisturbed(s, launchOf(4), 8);
  const int runs = sanitized ? 8 : 24;
  int bad = 0;
  for (int first = 0; first < runs; first += int(batch)) {
    std::vector<std::unique_ptr<ScratchDir>> dirs;
    std::vector<test::Started> started;
    for (size_t j = 0; j < batch; ++j) {
      dirs.push_back(std::make_unique<ScratchDir>());
      prepare(*dirs.back(), s);
      test::Launch limited = launchOf(4);
      limited.fileSizeLimit = 60 * 1024;
      started.push_back(test::startProcess(*dirs.back(), test::tarnoBinary(), {"run.ctl"}, limited));
    }
    for (size_t j = 0; j < batch; ++j) {
      const test::ProcessRun run = test::finish(started[j]);
      std::string why = judge(run, filesOf(*dirs[j]), u, "File too large");
      if (run.status != exitFileError) why += " (status " + std::to_string(run.status) + ")";
      if (!why.empty() && ++bad <= 5) ADD_FAILURE() << "run " << first + int(j) << ": " << why;
    }
  }
  EXPECT_EQ(bad, 0) << "of " << runs << " runs";
}

}  // namespace
}  // namespace tarno
