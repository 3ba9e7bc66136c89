// Whole-program runs with a fault from outside while networks are fitted: a
// kill during a later network, the report replaced or unable to grow.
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

// 2000 observations with 4 lags: networks of 3 and more hidden units take a
// tenth of a second or more to fit, far longer than a test takes to act on a
// console line.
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

void prepare(const ScratchDir& dir, const ControlSpec& s) {
  dir.put("run.ctl", test::controlText(s));
  dir.put("data.dat", test::dataText(test::henonOrbit(ntobs + nlag, 0.1, 0.2, 102), nlag));
}

// tarno started in dir on run.ctl; its console is read line by line.
test::Started start(const ScratchDir& dir, const test::Launch& launch = {}) {
  return test::startProcess(dir, test::tarnoBinary(), {"run.ctl"}, launch);
}

int countOf(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) ++n;
  return n;
}

std::string summaryHead(int h) { return "  Hiddens  " + std::to_string(h) + ":"; }

TEST(RunFault, KilledDuringALaterNetworkLeavesEveryFinishedBlockWhole) {
  // The whole run, undisturbed: its report is what a killed run's report
  // must begin with, cut exactly where a network's block begins.
  const ControlSpec s = faultSpec(1, 4);
  ScratchDir whole;
  prepare(whole, s);
  const test::ProcessRun done = test::runTarno(whole, {"run.ctl"});
  ASSERT_EQ(done.status, 0);
  const std::string full = whole.get("report.out");
  for (int h = 1; h <= 4; ++h) ASSERT_EQ(countOf(full, "\n\n" + summaryHead(h)), 1) << h;

  for (int pass : {3, 4}) {
    SCOPED_TRACE("killed while network " + std::to_string(pass) + " is fitted");
    ScratchDir dir;
    prepare(dir, s);
    test::Started r = start(dir);
    ASSERT_GT(r.pid, 0);
    int working = 0;
    // The progress line of a pass comes after the report of the pass before
    // it has been closed, and before the pass's own fit.
    const pid_t pid = r.pid;
    const test::ProcessRun end = test::finish(r, [&](const std::string& line) {
      if (line == "  Working ...\n" && ++working == pass) kill(pid, SIGKILL);
    });
    const std::string& console = end.out;
    ASSERT_EQ(end.status, 128 + SIGKILL) << "the run ended before the kill:\n" << console;
    for (int h = 1; h < pass; ++h) EXPECT_EQ(countOf(console, summaryHead(h)), 1) << h;
    EXPECT_EQ(countOf(console, summaryHead(pass)), 0) << "network " << pass << " finished before the kill";

    // Header, baseline and the blocks of the networks before the killed one,
    // each to its closing empty record; nothing of the network being fitted.
    const size_t cut = full.find("\n\n" + summaryHead(pass)) + 1;
    EXPECT_EQ(dir.get("report.out"), full.substr(0, cut));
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
    prepare(dir, faultSpec(2, 3));
    dir.put("other.txt", "somebody else's file\n");
    const std::string report = dir.path() + "/report.out";
    test::Started r = start(dir);
    ASSERT_GT(r.pid, 0);
    bool replaced = false;
    const test::ProcessRun end = test::finish(r, [&](const std::string& line) {
      if (!replaced && line.rfind(summaryHead(2), 0) == 0) replaced = c.replace(report);
    });
    const std::string& console = end.out;
    ASSERT_TRUE(replaced) << console;
    EXPECT_EQ(end.status, exitFileError);
    EXPECT_EQ(countOf(console, summaryHead(3)), 0);
    const std::string stop = "  File error: cannot reopen result file report.out: " + c.reason + "\n";
    ASSERT_GE(console.size(), stop.size());
    EXPECT_EQ(console.substr(console.size() - stop.size()), stop);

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

TEST(RunFault, ReportThatCanGrowNoFurtherStopsTheRunWithAWriteError) {
  // The files of the process may not grow beyond a limit that falls inside
  // network 2's block: the run stops with the file layer's write error when
  // the report is closed, and the report holds exactly what fitted, the
  // blocks finished before whole.
  const ControlSpec s = faultSpec(1, 2);
  ScratchDir whole;
  prepare(whole, s);
  ASSERT_EQ(test::runTarno(whole, {"run.ctl"}).status, 0);
  const std::string full = whole.get("report.out");
  const size_t block2 = full.find("\n\n" + summaryHead(2));
  ASSERT_NE(block2, std::string::npos);
  const size_t limit = block2 + 100;
  ASSERT_LT(limit, full.size());

  ScratchDir dir;
  prepare(dir, s);
  test::Launch limited;
  limited.fileSizeLimit = long(limit);
  const test::ProcessRun end = test::runProcess(dir, test::tarnoBinary(), {"run.ctl"}, limited);
  const std::string& console = end.out;
  EXPECT_EQ(end.status, exitFileError) << console;
  const std::string stop = "  File error: cannot write result file report.out: File too large\n";
  ASSERT_GE(console.size(), stop.size());
  EXPECT_EQ(console.substr(console.size() - stop.size()), stop);
  EXPECT_EQ(dir.get("report.out"), full.substr(0, limit));
}

}  // namespace
}  // namespace tarno
