// Whole-program runs with a fault from outside while networks are fitted: a
// kill during a later network, the report replaced or unable to grow.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "program_harness.h"

extern char** environ;

namespace tarno {
namespace {

using harness::ControlSpec;
using harness::ScratchDir;

// x_1..x_n of the Henon map x_{t+1} = 1 - 1.4 x_t^2 + 0.3 x_{t-1}, after 100
// steps from (0.1, 0.2).
std::vector<double> henon(int n) {
  std::vector<double> x{0.1, 0.2};
  while (int(x.size()) < n + 102) {
    const double a = x[x.size() - 1], b = x[x.size() - 2];
    x.push_back(1 - 1.4 * a * a + 0.3 * b);
  }
  return std::vector<double>(x.begin() + 102, x.end());
}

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
  dir.put("run.ctl", harness::controlText(s));
  dir.put("data.dat", harness::dataText(henon(ntobs + nlag), nlag));
}

// tarno started in dir on run.ctl; its console is read line by line.
struct Running {
  pid_t pid = -1;
  FILE* console = nullptr;
};

Running start(const ScratchDir& dir) {
  Running r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  posix_spawn_file_actions_addchdir_np(&fa, dir.path().c_str());
  std::string prog = TARNO_BINARY, arg = "run.ctl";
  char* argv[] = {prog.data(), arg.data(), nullptr};
  if (posix_spawn(&r.pid, prog.c_str(), &fa, nullptr, argv, environ) != 0) r.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  r.console = fdopen(fds[0], "r");
  return r;
}

// Reads the console to its end, calling act on every line as it arrives;
// returns the whole console and sets *status to the wait status.
std::string follow(Running& r, const std::function<void(const std::string&)>& act, int* status) {
  std::string all;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, r.console)) {
    all += buf;
    act(buf);
  }
  std::fclose(r.console);
  while (waitpid(r.pid, status, 0) < 0 && errno == EINTR) {
  }
  return all;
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
  const harness::ProgramRun done = harness::runTarno(whole, {"run.ctl"});
  ASSERT_EQ(done.status, 0);
  const std::string full = whole.get("report.out");
  for (int h = 1; h <= 4; ++h) ASSERT_EQ(countOf(full, "\n\n" + summaryHead(h)), 1) << h;

  for (int pass : {3, 4}) {
    SCOPED_TRACE("killed while network " + std::to_string(pass) + " is fitted");
    ScratchDir dir;
    prepare(dir, s);
    Running r = start(dir);
    ASSERT_GT(r.pid, 0);
    ASSERT_NE(r.console, nullptr);
    int working = 0, status = 0;
    // The progress line of a pass comes after the report of the pass before
    // it has been closed, and before the pass's own fit.
    const std::string console = follow(
        r,
        [&](const std::string& line) {
          if (line == "  Working ...\n" && ++working == pass) kill(r.pid, SIGKILL);
        },
        &status);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended before the kill:\n" << console;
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
    Running r = start(dir);
    ASSERT_GT(r.pid, 0);
    ASSERT_NE(r.console, nullptr);
    bool replaced = false;
    int status = 0;
    const std::string console = follow(
        r,
        [&](const std::string& line) {
          if (!replaced && line.rfind(summaryHead(2), 0) == 0) replaced = c.replace(report);
        },
        &status);
    ASSERT_TRUE(replaced) << console;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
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
  ASSERT_EQ(harness::runTarno(whole, {"run.ctl"}).status, 0);
  const std::string full = whole.get("report.out");
  const size_t block2 = full.find("\n\n" + summaryHead(2));
  ASSERT_NE(block2, std::string::npos);
  const size_t limit = block2 + 100;
  ASSERT_LT(limit, full.size());

  ScratchDir dir;
  prepare(dir, s);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // With the signal ignored, a write beyond the limit fails with EFBIG.
    const rlimit fsize{rlim_t(limit), rlim_t(limit)};
    if (chdir(dir.path().c_str()) != 0 || dup2(fds[1], 1) < 0 || signal(SIGXFSZ, SIG_IGN) == SIG_ERR ||
        setrlimit(RLIMIT_FSIZE, &fsize) != 0)
      _exit(126);
    execl(TARNO_BINARY, "tarno", "run.ctl", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  Running r{pid, fdopen(fds[0], "r")};
  int status = 0;
  const std::string console = follow(r, [](const std::string&) {}, &status);
  ASSERT_TRUE(WIFEXITED(status)) << console;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::string stop = "  File error: cannot write result file report.out: File too large\n";
  ASSERT_GE(console.size(), stop.size());
  EXPECT_EQ(console.substr(console.size() - stop.size()), stop);
  EXPECT_EQ(dir.get("report.out"), full.substr(0, limit));
}

}  // namespace
}  // namespace tarno
