// Whole-program runs with a fault from outside while networks are fitted: a
// signal during a later network, the report replaced or unable to grow, the
// standard streams closed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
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

// 2000 observations with 4 lags.
constexpr int ntobs = 2000;
constexpr int nlag = 4;

ControlSpec faultSpec(int hmin, int hmax) {
  ControlSpec s;
  s.title = "Henon map, faults from outside";
  s.ntobs = ntobs;
  s.nlag = nlag;
  s.hmin = hmin;
  s.hmax = hmax;
  s.lesw = 1;
  return s;
}

// For a test that acts while a network is fitted: a tolerance no fit meets,
// so every fit runs to the iteration limit and networks of 3 and more hidden
// units take a quarter of a second or more, far longer than a test takes to
// act on a console line even on a loaded machine. (With the usual tolerance
// they converge in a few milliseconds, and a late signal found them finished.)
ControlSpec timedSpec(int hmin, int hmax) {
  ControlSpec s = faultSpec(hmin, hmax);
  s.maxit = 5000;
  s.tol = "1.0E-30";
  return s;
}

void prepare(const ScratchDir& dir, const ControlSpec& s) {
  dir.put("run.ctl", test::controlText(s));
  dir.put("data.dat", test::dataText(test::henonOrbit(ntobs + nlag, 0.1, 0.2, 102), nlag));
}

// tarno started in dir on run.ctl on one thread; its console is read line by
// line. The faults are timed by the console lines: one network after another
// puts a network's fit between its progress line and its records. With more
// threads the networks of these runs are fitted at once, and a network's
// records may follow its progress line at once (a test of its own below).
test::Started start(const ScratchDir& dir, test::Launch launch = {}) {
  launch.env.emplace_back("TARNO_THREADS", "1");
  return test::startProcess(dir, test::tarnoBinary(), {"run.ctl"}, launch);
}

int countOf(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) ++n;
  return n;
}

std::string summaryHead(int h) { return "  Hiddens  " + std::to_string(h) + ":"; }

// The result files of a run with every optional file on, and where network
// h's records begin in each: a file cut there holds exactly the networks
// before h, each whole.
struct RunFiles {
  std::string report, param, fitted, deriv;

  static RunFiles of(const ScratchDir& dir) {
    auto get = [&](const char* name) { return dir.has(name) ? dir.get(name) : std::string("(none)"); };
    return {get("report.out"), get("param.out"), get("fitted.out"), get("deriv.out")};
  }
  // The four files cut where network h (hmin + 1 <= h <= hmax) begins; a
  // file that does not exist stays "(none)".
  RunFiles cutBefore(int h) const {
    auto at = [](const std::string& text, const std::string& head) {
      if (text == "(none)") return text;
      const size_t p = text.find("\n\n" + head);
      EXPECT_NE(p, std::string::npos) << head;
      return text.substr(0, p + 1);
    };
    // A parameter block begins with the starting values' labels; the counts
    // line after them ends in nq, nw.
    const std::string counts = std::to_string(h) + "     " + std::to_string(h * (nlag + 1) + h + 1) + "\n";
    size_t p = param == "(none)" ? param.size() : 0;
    for (size_t q = param.find("  Initial Est.:"); q != std::string::npos; q = param.find("  Initial Est.:", q + 1)) {
      const size_t eol = param.find('\n', param.find('\n', q) + 1);
      if (param.compare(eol + 1 - counts.size(), counts.size(), counts) == 0) {
        p = q;
        break;
      }
    }
    EXPECT_GT(p, 0u) << "no parameter block of network " << h;
    const std::string nets = "(Inputs=" + std::string(nlag + 1 < 10 ? "  " : " ") + std::to_string(nlag + 1) +
                             " , Hiddens =" + (h < 10 ? "  " : " ") + std::to_string(h) + ")";
    return {at(report, summaryHead(h)), param.substr(0, p),
            at(fitted, "  One-Step Forecast: (Inputs =" + nets.substr(8)),
            at(deriv, "   Derivatives: " + nets)};
  }
};

void expectSameFiles(const RunFiles& got, const RunFiles& want) {
  EXPECT_EQ(got.report, want.report) << "report";
  EXPECT_EQ(got.param, want.param) << "parameter file";
  EXPECT_EQ(got.fitted, want.fitted) << "fitted-values file";
  EXPECT_EQ(got.deriv, want.deriv) << "derivatives file";
}

ControlSpec allFiles(ControlSpec s) {
  s.parsw = 1;
  s.fitsw = 1;
  s.dersw = 1;
  return s;
}

// The console record of a stop by the signal.
std::string signalStop(const char* name) {
  return std::string("  Run stopped by ") + name + ": the files end after the last finished network.\n";
}

TEST(RunFault, SignalDuringALaterNetworkLeavesEveryFileAtAFinishedNetwork) {
  // The whole run, undisturbed: a stopped run's files must be its files cut
  // where a network's records begin.
  const ControlSpec s = allFiles(timedSpec(1, 4));
  ScratchDir whole;
  prepare(whole, s);
  const test::ProcessRun done = test::runTarno(whole, {"run.ctl"});
  ASSERT_EQ(done.status, exitOk);
  const RunFiles full = RunFiles::of(whole);
  for (int h = 1; h <= 4; ++h) ASSERT_EQ(countOf(full.report, "\n\n" + summaryHead(h)), 1) << h;
  const std::string working = "\n  Working ...\n\n";

  const struct {
    const char* name;
    int sig;
    bool atSummary;  // sent when network `pass`'s summary line arrives, else during its fit
    int pass;
  } cases[] = {
      {"SIGTERM", SIGTERM, false, 3},
      {"SIGTERM", SIGTERM, false, 4},
      {"SIGINT", SIGINT, false, 3},
      {"SIGKILL", SIGKILL, false, 4},
      // While network 2's records are being written: they are finished first.
      {"SIGTERM", SIGTERM, true, 2},
      {"SIGINT", SIGINT, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.atSummary ? " at the summary line of network " : " during the fit of network ") +
                 std::to_string(c.pass));
    ScratchDir dir;
    prepare(dir, s);
    test::Started r = start(dir);
    ASSERT_GT(r.pid, 0);
    const pid_t pid = r.pid;
    int seen = 0;
    bool sent = false, afterWorking = false;
    // The empty line after a pass's progress line comes after the report of
    // the pass before it has been closed, and before the pass's own fit.
    const test::ProcessRun run = test::finish(r, [&](const std::string& line) {
      if (sent) return;
      if (c.atSummary) {
        if (line.rfind(summaryHead(c.pass), 0) == 0) sent = kill(pid, c.sig) == 0;
      } else if (afterWorking && ++seen == c.pass) {
        sent = kill(pid, c.sig) == 0;
      }
      afterWorking = line == "  Working ...\n";
    });
    ASSERT_TRUE(sent);
    ASSERT_EQ(run.status, 128 + c.sig) << "the run ended before the signal:\n" << run.out;
    const int finished = c.atSummary ? c.pass : c.pass - 1;
    expectSameFiles(RunFiles::of(dir), full.cutBefore(finished + 1));

    // The console up to the signal, then (but for SIGKILL) the stop record.
    const std::string stop = c.sig == SIGKILL ? "" : signalStop(c.name);
    ASSERT_GE(run.out.size(), stop.size());
    EXPECT_EQ(run.out.substr(run.out.size() - stop.size()), stop);
    const std::string before = run.out.substr(0, run.out.size() - stop.size());
    EXPECT_EQ(done.out.compare(0, before.size(), before), 0) << before;
    EXPECT_EQ(countOf(before, summaryHead(finished)), 1);
    EXPECT_EQ(countOf(before, summaryHead(finished + 1)), 0);
    size_t pass = done.out.find(working);  // where the progress lines of the first unfinished network begin
    for (int k = 0; k < finished; ++k) pass = done.out.find(working, pass + 1);
    if (c.atSummary) {
      // Taken when the records are done: somewhere in the next pass's progress lines.
      EXPECT_GE(before.size(), pass);
      EXPECT_LE(before.size(), pass + working.size());
    } else {
      EXPECT_EQ(before.size(), pass + working.size());
    }
  }
}

TEST(RunFault, SignalWhileNetworksAreFittedAtOnceLeavesEveryFileAtAFinishedNetwork) {
  // Four threads fit the four networks at once and the main thread writes
  // each network's records in order once it and the smaller ones are done;
  // the signal is held while a network's records are written. Wherever it
  // arrives, every file ends at the same finished network and the console
  // with that network's records and the stop record.
  const ControlSpec s = allFiles(timedSpec(1, 4));
  ScratchDir whole;
  prepare(whole, s);
  const test::ProcessRun done = test::runTarno(whole, {"run.ctl"});
  ASSERT_EQ(done.status, exitOk);
  const RunFiles full = RunFiles::of(whole);
  const std::string stop = signalStop("SIGTERM");

  const struct {
    const char* name;
    bool atSummary;  // at network `pass`'s summary line, else at its progress line
    int pass;
  } cases[] = {{"progress line", false, 2}, {"progress line", false, 4}, {"summary line", true, 1},
               {"summary line", true, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " of network " + std::to_string(c.pass));
    ScratchDir dir;
    prepare(dir, s);
    test::Launch fourThreads;
    fourThreads.env.emplace_back("TARNO_THREADS", "4");
    test::Started r = test::startProcess(dir, test::tarnoBinary(), {"run.ctl"}, fourThreads);
    ASSERT_GT(r.pid, 0);
    const pid_t pid = r.pid;
    int seen = 0;
    bool sent = false;
    const test::ProcessRun run = test::finish(r, [&](const std::string& line) {
      if (sent) return;
      if (c.atSummary ? line.rfind(summaryHead(c.pass), 0) == 0 : line == "  Working ...\n" && ++seen == c.pass)
        sent = kill(pid, SIGTERM) == 0;
    });
    ASSERT_TRUE(sent);
    if (run.status == exitOk) continue;  // the run was done before the signal came
    ASSERT_EQ(run.status, 128 + SIGTERM) << run.out;
    ASSERT_GE(run.out.size(), stop.size());
    EXPECT_EQ(run.out.substr(run.out.size() - stop.size()), stop);
    const std::string before = run.out.substr(0, run.out.size() - stop.size());
    EXPECT_EQ(done.out.compare(0, before.size(), before), 0) << before;
    int finished = 0;
    while (finished < 4 && countOf(before, summaryHead(finished + 1)) == 1) ++finished;
    EXPECT_GE(finished, c.atSummary ? c.pass : c.pass - 1);
    expectSameFiles(RunFiles::of(dir), finished < 4 ? full.cutBefore(finished + 1) : full);
    if (finished < 4) {
      // The console ends in the progress lines of the first unfinished network.
      const std::string working = "\n  Working ...\n\n";
      size_t pass = done.out.find(working);
      for (int k = 0; k < finished; ++k) pass = done.out.find(working, pass + 1);
      EXPECT_GE(before.size(), pass);
      EXPECT_LE(before.size(), pass + working.size());
    }
  }
}

TEST(RunFault, ReportReplacedBetweenNetworksStopsAtTheReopen) {
  // The file removed is a test of its own; here something else takes its
  // name once network 2 has been reported: the reopen for network 3 must
  // refuse it, write nothing into it or through it, and create nothing.
  const struct {
    const char* name;
    std::function<bool(const std::string& report)> replace;
    std::string reason;
    std::string left;  // what report.out is afterwards
  } cases[] = {
      {"symbolic link to another file",
       [](const std::string& report) {
         return std::remove(report.c_str()) == 0 && symlink("other.txt", report.c_str()) == 0;
       },
       "Too many levels of symbolic links", "symlink"},
      {"folder",
       [](const std::string& report) { return std::remove(report.c_str()) == 0 && mkdir(report.c_str(), 0755) == 0; },
       "Is a directory", "folder"},
      {"named pipe that nobody reads",
       [](const std::string& report) { return std::remove(report.c_str()) == 0 && mkfifo(report.c_str(), 0644) == 0; },
       "No such device or address", "fifo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    prepare(dir, timedSpec(2, 3));
    dir.put("other.txt", "somebody else's file\n");
    const std::string report = dir.path() + "/report.out";
    test::Started r = start(dir);
    ASSERT_GT(r.pid, 0);
    bool replaced = false;
    const test::ProcessRun run = test::finish(r, [&](const std::string& line) {
      if (!replaced && line.rfind(summaryHead(2), 0) == 0) replaced = c.replace(report);
    });
    ASSERT_TRUE(replaced) << run.out;
    EXPECT_EQ(run.status, exitFileError);
    EXPECT_EQ(countOf(run.out, summaryHead(3)), 0);
    const std::string stop = "  File error: cannot reopen result file report.out: " + c.reason + "\n";
    ASSERT_GE(run.out.size(), stop.size());
    EXPECT_EQ(run.out.substr(run.out.size() - stop.size()), stop);

    EXPECT_EQ(dir.get("other.txt"), "somebody else's file\n");
    namespace fs = std::filesystem;
    const fs::file_status st = fs::symlink_status(report);
    const std::string left = fs::is_symlink(st) ? "symlink" : fs::is_directory(st) ? "folder" : fs::is_fifo(st) ? "fifo" : "other";
    EXPECT_EQ(left, c.left);
    if (left == "folder") {
      EXPECT_TRUE(fs::is_empty(report));
    }
  }
}

TEST(RunFault, ReportMovedAwayAndRecreatedByASecondRunIsNotReopened) {
  // While network 3 is fitted, the report is moved away and a second run in
  // the same folder creates a new report of that name. The first run must
  // not append to it: it stops at the reopen, its own report (moved) holds
  // networks 1 and 2 whole, and the second run's report is as that run left it.
  const ControlSpec first = timedSpec(1, 3);
  ScratchDir whole;
  prepare(whole, first);
  ASSERT_EQ(test::runTarno(whole, {"run.ctl"}).status, exitOk);
  const std::string full = whole.get("report.out");

  ControlSpec second;  // header and baseline only, on the first run's data
  second.title = "The second run";
  second.ntobs = 10;
  second.nlag = nlag;
  second.hmin = 1;
  second.hmax = 0;
  ScratchDir alone;
  prepare(alone, first);
  alone.put("second.ctl", test::controlText(second));
  const test::ProcessRun secondAlone = test::runTarno(alone, {"second.ctl"});
  ASSERT_EQ(secondAlone.status, exitOk);

  ScratchDir dir;
  prepare(dir, first);
  dir.put("second.ctl", test::controlText(second));
  test::Started r = start(dir);
  ASSERT_GT(r.pid, 0);
  const pid_t pid = r.pid;
  int working = 0;
  bool swapped = false;
  test::ProcessRun secondRun;
  const test::ProcessRun run = test::finish(r, [&](const std::string& line) {
    if (line != "  Working ...\n" || ++working != 3) return;
    // The first run held still while the name changes hands.
    if (kill(pid, SIGSTOP) != 0) return;
    swapped = std::rename((dir.path() + "/report.out").c_str(), (dir.path() + "/moved.out").c_str()) == 0;
    secondRun = test::runTarno(dir, {"second.ctl"});
    kill(pid, SIGCONT);
  });
  ASSERT_TRUE(swapped);
  EXPECT_EQ(secondRun.status, exitOk) << secondRun.out;
  EXPECT_EQ(run.status, exitFileError) << run.out;
  const std::string stop = "  File error: cannot reopen result file report.out: not the file this run created\n";
  ASSERT_GE(run.out.size(), stop.size());
  EXPECT_EQ(run.out.substr(run.out.size() - stop.size()), stop);
  EXPECT_EQ(countOf(run.out, summaryHead(2)), 1);
  EXPECT_EQ(countOf(run.out, summaryHead(3)), 0) << "the summary line follows the reopen";
  EXPECT_EQ(dir.get("moved.out"), full.substr(0, full.find("\n\n" + summaryHead(3)) + 1));
  EXPECT_EQ(dir.get("report.out"), alone.get("report.out"));
}

TEST(RunFault, FileThatCanGrowNoFurtherStopsTheRunWithAWriteError) {
  // The files of the process may not grow beyond a limit (as on a disk that
  // fills): the run stops with the file layer's write error naming the file,
  // and every result file, that one included, is cut back to the end of
  // network 1. The optional files are written out before a network's summary
  // line, so the console then ends with the network before; the report fails
  // at its close, after network 2's lines are on the console.
  const struct {
    const char* name;
    const char* file;  // the file that meets the limit
    ControlSpec spec;
    int at;            // 0: one byte short of the file's whole size (the largest file of the run); else 100
                       // bytes into network `at`'s report block
  } cases[] = {
      {"fitted-values file at its last write", "fitted.out", [] { auto s = faultSpec(1, 2); s.fitsw = 1; return s; }(), 0},
      {"derivatives file at its last write", "deriv.out", [] { auto s = faultSpec(1, 2); s.dersw = 1; return s; }(), 0},
      // Without the exponents the report stays smaller than the parameter file.
      {"parameter file at its last write", "param.out",
       [] {
         auto s = faultSpec(1, 2);
         s.parsw = 1;
         s.lesw = 0;
         return s;
       }(),
       0},
      {"report at its last write", "report.out", faultSpec(1, 2), 0},
      {"report inside network 2's block", "report.out", faultSpec(1, 2), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir whole;
    prepare(whole, c.spec);
    const test::ProcessRun done = test::runTarno(whole, {"run.ctl"});
    ASSERT_EQ(done.status, exitOk);
    const RunFiles full = RunFiles::of(whole);
    const std::string target = whole.get(c.file);
    const size_t limit = c.at == 0 ? target.size() - 1 : full.report.find("\n\n" + summaryHead(c.at)) + 100;
    ASSERT_LT(limit, target.size());

    ScratchDir dir;
    prepare(dir, c.spec);
    test::Launch limited;
    limited.fileSizeLimit = long(limit);
    const test::ProcessRun run = test::runProcess(dir, test::tarnoBinary(), {"run.ctl"}, limited);
    EXPECT_EQ(run.status, exitFileError);
    const std::string stop = std::string("  File error: cannot write result file ") + c.file + ": File too large\n";
    ASSERT_GE(run.out.size(), stop.size());
    EXPECT_EQ(run.out.substr(run.out.size() - stop.size()), stop);
    const std::string before = run.out.substr(0, run.out.size() - stop.size());
    const bool report = std::string(c.file) == "report.out";
    EXPECT_EQ(before, report ? done.out : done.out.substr(0, done.out.find(summaryHead(2))));
    expectSameFiles(RunFiles::of(dir), full.cutBefore(2));
  }
}

TEST(RunFault, ConsoleThatCannotBeWrittenNeitherStopsTheRunNorHidesAFileError) {
  // A console on a full device, or a pipe that its reader closes after the
  // first line (SIGPIPE is not taken): the run goes on to its end with every
  // file whole. A file error then is said on standard error as well, since
  // the console cannot show it, and the files are cut back as ever.
  ControlSpec s = faultSpec(1, 2);
  s.ntobs = 300;
  s.fitsw = 1;
  ScratchDir whole;
  prepare(whole, s);
  ASSERT_EQ(test::runTarno(whole, {"run.ctl"}).status, exitOk);
  const RunFiles full = RunFiles::of(whole);
  const std::string tarno = test::tarnoBinary();

  const struct {
    const char* name;
    std::string shell;  // the command line, run by bash in the run's folder
    long limit;         // on the size of the files, 0 for none
    int status;
    std::string err;
  } cases[] = {
      {"console on a full device", "exec " + tarno + " run.ctl >/dev/full", 0, exitOk, ""},
      {"console pipe closed after one line", tarno + " run.ctl | head -1 >/dev/null; exit ${PIPESTATUS[0]}", 0,
       exitOk, ""},
      {"console on a full device, the fitted-values file at its limit", "exec " + tarno + " run.ctl >/dev/full",
       long(full.fitted.size() - 1), exitFileError, "  File error: cannot write result file fitted.out: File too large\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    prepare(dir, s);
    test::Launch launch;
    launch.env.emplace_back("TARNO_THREADS", "1");
    launch.fileSizeLimit = c.limit;
    const test::ProcessRun run = test::runProcess(dir, "/bin/bash", {"-c", c.shell}, launch);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    expectSameFiles(RunFiles::of(dir), c.status == exitOk ? full : full.cutBefore(2));
  }
}

TEST(RunFault, ClosedStandardStreamsReachNoResultFile) {
  // Started with standard output (or all three standard streams) closed, the
  // run must not give a result file descriptor 1: every file is that of an
  // undisturbed run, and the console goes nowhere.
  ControlSpec s = allFiles(faultSpec(1, 2));
  s.ntobs = 300;
  ScratchDir whole;
  prepare(whole, s);
  ASSERT_EQ(test::runTarno(whole, {"run.ctl"}).status, exitOk);
  const RunFiles full = RunFiles::of(whole);

  const struct {
    const char* name;
    std::vector<int> closed;
  } cases[] = {
      {"standard output closed", {1}},
      {"standard input and output closed", {0, 1}},
      {"all three closed", {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    prepare(dir, s);
    test::Launch closed;
    closed.closed = c.closed;
    const test::ProcessRun run = test::runProcess(dir, test::tarnoBinary(), {"run.ctl"}, closed);
    EXPECT_EQ(run.status, exitOk);
    EXPECT_EQ(run.out, "");
    expectSameFiles(RunFiles::of(dir), full);
  }
}

}  // namespace
}  // namespace tarno
