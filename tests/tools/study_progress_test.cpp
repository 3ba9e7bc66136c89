// What a study's console shows of its progress: init's runs, fits and CPU-time
// range, run's done/total with the time left, slurm --submit's changes of counts.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/series.h"
#include "study_tools.h"

namespace tarno::test {
namespace {

// The processors this process may use, as nproc counts them for run's default.
int usableProcessors() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
}

const std::string study = TARNO_STUDY;

// text with every duration (45s, 12m05s, 3h07m) written as T.
std::string timesMasked(const std::string& text) {
  static const std::regex duration("\\b[0-9]+(s|m[0-9]{2}s|h[0-9]{2}m)\\b");
  return std::regex_replace(text, duration, "T");
}

TEST(StudyProgress, InitCountsRunsAndFitsAndBoundsTheCpuTime) {
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("s.txt", seriesText(logisticOrbit(300, 0.3)));
  const ProcessRun r = runProcess(dir, study, {"init", "st", "s.txt", "--lags", "1-3", "--hidden", "2-4", "--seeds", "1-2",
                                               "--maxit", "300"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = splitLines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0], "tarno-study: made st: 6 runs, 18 fits (st/manifest.csv)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[1], m, std::regex("tarno-study: CPU time about ([0-9.]+) s if every fit ends within "
                                                      "12 iterations, at most ([0-9.]+) s with every fit to its limit "
                                                      "of 300 \\(timed on s-l3-s1\\); run shows the pace")))
      << lines[1];
  EXPECT_LE(std::stod(m[1]), std::stod(m[2]));
  // The calibration leaves nothing in the study.
  EXPECT_EQ(entries(dir.path("st")), (std::vector<std::string>{"init.log", "manifest.csv", "runs", "study.txt"}));
}

TEST(StudyProgress, RunCountsTheRunsDoneWithTheTimeLeftAndNamesAFailureAsItEnds) {
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("s.txt", seriesText(logisticOrbit(60, 0.3)));
  ASSERT_EQ(runProcess(dir, study, {"init", "st", "s.txt", "--lags", "1-2", "--hidden", "1", "--seeds", "1-2"}).status, 0);
  dir.put("st/runs/s-l2-s2/run.dat", "1 2\n");  // cut short: tarno stops with status 1
  // A line after each run (every 0 seconds), in the order they end.
  const ProcessRun r = runProcess(dir, study, {"run", "st", "--jobs", "1", "--progress", "0"});
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines = splitLines(timesMasked(r.out));
  ASSERT_EQ(lines.size(), 8u) << r.out;
  const std::string failure = lines[4];
  EXPECT_EQ(failure.rfind("s-l2-s2: failed with exit status 1 (console: runs/s-l2-s2/failed-", 0), 0u) << failure;
  lines.erase(lines.begin() + 4);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "tarno-study: 4 runs to do, 1 at a time; job log " + dir.path("st") + "/joblog",
                       "tarno-study: 1 of 4 runs done (0 failed) in T, about T left",
                       "tarno-study: 2 of 4 runs done (0 failed) in T, about T left",
                       "tarno-study: 3 of 4 runs done (0 failed) in T, about T left",
                       "tarno-study: 4 of 4 runs done (1 failed) in T",
                       lines[5],  // the tally's line of the failed run
                       "tarno-study: 3 finished, 1 failed, 0 not run"}));
  // Every minute at most: a short study shows its count at the end alone.
  dir.put("st/runs/s-l2-s2/run.dat", dir.get("st/runs/s-l2-s1/run.dat"));
  const ProcessRun again = runProcess(dir, study, {"run", "st"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(timesMasked(again.out), "tarno-study: 1 runs to do, " + std::to_string(usableProcessors()) +
                                        " at a time; job log " + dir.path("st") + "/joblog\n"
                                        "tarno-study: 1 of 1 runs done (0 failed) in T\n"
                                        "tarno-study: 4 finished, 0 failed, 0 not run\n");
}

TEST(StudyProgress, TheLineAtTheEndComesAlsoWhenRunsCouldNotStart) {
  // A run whose scratch folder cannot be made does not start, and says so on
  // the error stream alone: the count stays short of the total.
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("s.txt", seriesText(logisticOrbit(60, 0.3)));
  ASSERT_EQ(runProcess(dir, study, {"init", "st", "s.txt", "--lags", "1", "--hidden", "1", "--seeds", "1-2"}).status, 0);
  dir.put("st/scratch", "a file where the scratch folder goes\n");
  const ProcessRun r = runProcess(dir, study, {"run", "st", "--jobs", "1"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("s-l1-s1: not started: its scratch folder"), std::string::npos) << r.err;
  const std::vector<std::string> lines = splitLines(timesMasked(r.out));
  ASSERT_GE(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[1], "tarno-study: 0 of 2 runs done (0 failed) in T") << r.out;
}

TEST(StudyProgress, OnATerminalRunShowsParallelsBarInPlaceOfTheLines) {
  NEED_STUDY_TOOLS();
  if (!isExecutable("/usr/bin/script")) GTEST_SKIP() << "script (bsdutils) is not installed";
  ScratchDir dir;
  dir.put("s.txt", seriesText(logisticOrbit(60, 0.3)));
  ASSERT_EQ(runProcess(dir, study, {"init", "st", "s.txt", "--lags", "1-2", "--hidden", "1", "--seeds", "1-2"}).status, 0);
  // script gives the run a terminal; its output comes back through it.
  const ProcessRun r = runProcess(dir, "/usr/bin/script", {"-qec", "'" + study + "' run st --jobs 2 --progress 0", "/dev/null"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("100% 4:0=0s"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("runs done"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("4 finished, 0 failed, 0 not run"), std::string::npos) << r.out;
}

TEST(StudyProgress, SlurmSubmitPrintsALineOnlyWhenTheCountsOfRunningAndWaitingTasksChange) {
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("s.txt", seriesText(logisticOrbit(40, 0.3)));
  ASSERT_EQ(runProcess(dir, study, {"init", "st", "s.txt", "--lags", "1", "--hidden", "1", "--seeds", "1-3"}).status, 0);
  // An sbatch that takes the script, and an squeue that shows the array's
  // three tasks poll by poll: two polls alike, a task completing beside a
  // running one counted as running, the same counts in other states, then none.
  mkdir(dir.path("bin").c_str(), 0755);
  dir.put("bin/sbatch", "#!/bin/sh\necho 42\n");
  dir.put("bin/squeue", "#!/bin/sh\n"
                        "n=$(cat '" + dir.path("polls") + "' 2>/dev/null || echo 0)\n"
                        "echo $((n + 1)) > '" + dir.path("polls") + "'\n"
                        "case $n in\n"
                        "  0|1) printf 'PENDING\\nPENDING\\nPENDING\\n' ;;\n"
                        "  2) printf 'RUNNING\\nPENDING\\nPENDING\\n' ;;\n"
                        "  3) printf 'COMPLETING\\nRUNNING\\nPENDING\\n' ;;\n"
                        "  4) printf 'RUNNING\\nCOMPLETING\\nCONFIGURING\\n' ;;\n"
                        "esac\n");
  chmod(dir.path("bin/sbatch").c_str(), 0755);
  chmod(dir.path("bin/squeue").c_str(), 0755);
  const ProcessRun r = runProcess(
      dir, study, {"slurm", "st", "--submit"},
      withEnv({{"SLURM_CONF", dir.path("none.conf")}, {"PATH", dir.path("bin") + ":" + std::getenv("PATH")}}));
  EXPECT_EQ(r.status, 1) << r.err;  // nothing ran
  EXPECT_EQ(dir.get("polls"), "7\n");  // with the look at the queue before the submission and after the wait
  std::vector<std::string> waiting;
  for (const std::string& line : splitLines(r.out)) {
    if (line.rfind("tarno-study: job 42: ", 0) == 0) waiting.push_back(line);
  }
  EXPECT_EQ(waiting, (std::vector<std::string>{"tarno-study: job 42: 0 running, 3 waiting",
                                                "tarno-study: job 42: 1 running, 2 waiting",
                                                "tarno-study: job 42: 2 running, 1 waiting"}))
      << r.out;
}

}  // namespace
}  // namespace tarno::test
