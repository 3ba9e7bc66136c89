// tarno-study run in fresh folders: the manifest and the common sample of
// init, its refusals, and run through GNU parallel: a failed run, a killed study.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/series.h"
#include "support/process.h"
#include "support/scratch.h"
#include "study_tools.h"

namespace tarno::test {
namespace {

const std::string study = TARNO_STUDY;

// The run names of a study's manifest, in order.
std::vector<std::string> runNames(const std::string& studyPath) {
  std::vector<std::string> names;
  const std::vector<std::string> lines = splitLines(readFile(studyPath + "/manifest.csv"));
  for (size_t i = 1; i < lines.size(); ++i) names.push_back(lines[i].substr(0, lines[i].find(',')));
  return names;
}

// Device, inode and modification time of a file: a file rewritten or replaced changes it.
std::string identity(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) +
         "." + std::to_string(st.st_mtim.tv_nsec);
}

// The first two columns (index and target) of every line of a data file.
std::vector<std::string> indexAndTarget(const std::string& data) {
  std::vector<std::string> kept;
  for (const std::string& line : splitLines(data)) kept.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
  return kept;
}

// The commands of a GNU parallel job log (its last column), header left out.
std::vector<std::string> jobLogCommands(const std::string& log) {
  std::vector<std::string> commands;
  for (const std::string& line : splitLines(log)) {
    if (line.rfind("Seq\t", 0) == 0) continue;
    commands.push_back(line.substr(line.rfind('\t') + 1));
  }
  return commands;
}

// The run name at the end of a job log command.
std::string runOfCommand(const std::string& command) { return command.substr(command.rfind(' ') + 1); }

// The runs of a GNU parallel job log, each as often as it was started.
std::multiset<std::string> loggedRuns(const std::string& log) {
  std::multiset<std::string> runs;
  for (const std::string& c : jobLogCommands(log)) runs.insert(runOfCommand(c));
  return runs;
}

TEST(StudyInit, ManifestListsEveryRunOnTheCommonSampleOfTheLargestLagCount) {
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("a.txt", seriesText(logisticOrbit(40, 0.3)));
  dir.put("b.series", seriesText(logisticOrbit(30, 0.7)));
  mkdir(dir.path("out").c_str(), 0755);
  const ProcessRun r = runProcess(dir, study, {"init", "out/st", "a.txt", "b.series", "--lags", "1,3", "--hidden", "1-2",
                                               "--seeds", "5-6", "--maxit", "20"});
  ASSERT_EQ(r.status, 0) << r.err;
  // With 3 lags the first target is value 4: every lag count starts there.
  const std::string a = dir.path("a.txt"), b = dir.path("b.series");
  EXPECT_EQ(dir.get("out/st/manifest.csv"),
            "run,series,lags,seed,hmin,hmax,exponents,ntobs,first,last,prep_options,source\n"
            "a-l1-s5,a,1,5,1,2,0,37,4,40,," + a + "\n"
            "a-l1-s6,a,1,6,1,2,0,37,4,40,," + a + "\n"
            "a-l3-s5,a,3,5,1,2,0,37,4,40,," + a + "\n"
            "a-l3-s6,a,3,6,1,2,0,37,4,40,," + a + "\n"
            "b-l1-s5,b,1,5,1,2,0,27,4,30,," + b + "\n"
            "b-l1-s6,b,1,6,1,2,0,27,4,30,," + b + "\n"
            "b-l3-s5,b,3,5,1,2,0,27,4,30,," + b + "\n"
            "b-l3-s6,b,3,6,1,2,0,27,4,30,," + b + "\n");
  for (const char* s : {"a", "b"}) {
    SCOPED_TRACE(s);
    const std::string base = std::string("out/st/runs/") + s;
    EXPECT_EQ(indexAndTarget(dir.get(base + "-l1-s5/run.dat")), indexAndTarget(dir.get(base + "-l3-s6/run.dat")));
    EXPECT_EQ(dir.get(base + "-l3-s5/run.dat"), dir.get(base + "-l3-s6/run.dat"));
    // Lines 10, 12, 18 and 20 of the control file: lags, hidden units, seed, iteration limit.
    const std::vector<std::string> ctl = dir.lines(base + "-l3-s6/run.ctl");
    ASSERT_EQ(ctl.size(), 32u);
    EXPECT_EQ(ctl[9], "3");
    EXPECT_EQ(ctl[11], "1 2");
    EXPECT_EQ(ctl[17].substr(0, ctl[17].find(' ')), "6");
    EXPECT_EQ(ctl[19].substr(0, ctl[19].find(' ')), "20");
  }
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.txt", "b.series", "out"}));
  EXPECT_EQ(entries(dir.path("out/st")), (std::vector<std::string>{"init.log", "manifest.csv", "runs", "study.txt"}));
}

TEST(StudyInit, TransformsAndReadingOptionsReachTarnoPrepForEveryRun) {
  NEED_STUDY_TOOLS();
  // Column "x" of a semicolon file, logarithms, then differences: 9 values give
  // 8 differences; with 2 lags the targets are differences 3..8 (positions 4..9).
  ScratchDir dir;
  std::string text = "t;x\n";
  for (int i = 1; i <= 9; ++i) text += std::to_string(i) + ";" + std::to_string(i * i) + "\n";
  dir.put("s.csv", text);
  const ProcessRun r = runProcess(dir, study, {"init", "st", "s.csv", "--column", "x", "--sep", ";", "--log", "--diff",
                                               "--lags", "1-2", "--hidden", "1", "--seeds", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.get("st/manifest.csv"),
            "run,series,lags,seed,hmin,hmax,exponents,ntobs,first,last,prep_options,source\n"
            "s-l1-s3,s,1,3,1,1,0,6,4,9,--column x --sep ; --log --diff," + dir.path("s.csv") + "\n"
            "s-l2-s3,s,2,3,1,1,0,6,4,9,--column x --sep ; --log --diff," + dir.path("s.csv") + "\n");
  for (const char* run : {"s-l1-s3", "s-l2-s3"}) {
    SCOPED_TRACE(run);
    const std::vector<std::string> ctl = dir.lines(std::string("st/runs/") + run + "/run.ctl");
    ASSERT_GE(ctl.size(), 2u);
    EXPECT_NE(ctl[1].find("[log diff]"), std::string::npos) << ctl[1];
  }
  // The first target is the difference ln 16 - ln 9 at position 4.
  const std::vector<std::string> data = dir.lines("st/runs/s-l2-s3/run.dat");
  ASSERT_EQ(data.size(), 6u);
  std::istringstream first(data[0]);
  double index, target;
  ASSERT_TRUE(first >> index >> target);
  EXPECT_EQ(index, 4);
  EXPECT_NEAR(target, std::log(16.0) - std::log(9.0), 1e-15);
  EXPECT_EQ(dir.get("st/study.txt"),
            "tarno-study init st s.csv --column x --sep \\; --log --diff --lags 1-2 --hidden 1 --seeds 3\n");
}

TEST(StudyInit, EachSeriesWithItsOwnTransformsIsTheSeparateStudiesRunBytes) {
  NEED_STUDY_TOOLS();
  // a with its own transforms (listed out of order), b with the study's: the
  // one study's runs are those of a study per transform, file for file.
  ScratchDir dir;
  dir.put("a.txt", seriesText(logisticOrbit(50, 0.3)));  // positive values: their logarithms exist
  dir.put("b.txt", seriesText(logisticOrbit(50, 0.6)));
  const std::vector<std::string> common = {"--lags", "1-2", "--hidden", "1-2", "--seeds", "1-2", "--exponents",
                                           "--fitted", "--maxit", "20"};
  const auto init = [&](std::vector<std::string> args) {
    args.insert(args.end(), common.begin(), common.end());
    const ProcessRun r = runProcess(dir, study, args);
    EXPECT_EQ(r.status, 0) << r.err;
  };
  init({"init", "mixed", "a.txt:diff,log", "b.txt", "--standardise"});
  init({"init", "sa", "a.txt", "--log", "--diff"});
  init({"init", "sb", "b.txt", "--standardise"});
  for (const char* st : {"mixed", "sa", "sb"}) ASSERT_EQ(runProcess(dir, study, {"run", st, "--jobs", "2"}).status, 0) << st;

  // The manifest's lines are the separate studies' lines.
  const std::vector<std::string> mixed = dir.lines("mixed/manifest.csv"), sa = dir.lines("sa/manifest.csv"),
                                 sb = dir.lines("sb/manifest.csv");
  std::vector<std::string> joined = sa;
  joined.insert(joined.end(), sb.begin() + 1, sb.end());
  EXPECT_EQ(mixed, joined);
  ASSERT_EQ(mixed.size(), 9u);
  EXPECT_NE(mixed[1].find(",--log --diff,"), std::string::npos) << mixed[1];
  EXPECT_NE(mixed[5].find(",--standardise,"), std::string::npos) << mixed[5];
  for (const std::string& run : runNames(dir.path("mixed"))) {
    SCOPED_TRACE(run);
    const std::string other = run[0] == 'a' ? "sa" : "sb";
    for (const char* f : {"run.ctl", "run.dat"}) EXPECT_EQ(dir.get("mixed/runs/" + run + "/" + f), dir.get(other + "/runs/" + run + "/" + f)) << f;
    const std::vector<std::string> done = entries(dir.path("mixed/runs/" + run + "/done"));
    EXPECT_EQ(done, (std::vector<std::string>{"console.txt", "diagnostics.csv", "run.der", "run.fit", "run.out"}));
    // The diagnostics' tenth column is the fit's time on the clock.
    const auto untimed = [](std::vector<std::string> lines) {
      for (std::string& l : lines) {
        size_t from = 0;
        for (int k = 0; k < 9; ++k) from = l.find(',', from) + 1;
        l.erase(from, l.find(',', from) - from);
      }
      return lines;
    };
    for (const std::string& f : done) {
      const std::string mine = "mixed/runs/" + run + "/done/" + f, theirs = other + "/runs/" + run + "/done/" + f;
      if (f == "diagnostics.csv") {
        EXPECT_EQ(untimed(dir.lines(mine)), untimed(dir.lines(theirs)));
      } else {
        EXPECT_EQ(dir.get(mine), dir.get(theirs)) << f;
      }
    }
  }
  // collect reads it as one study: its rows are the two studies' rows.
  for (const char* st : {"mixed", "sa", "sb"}) {
    const ProcessRun c = runProcess(dir, study, {"collect", st, "--csv", std::string(st) + ".csv"});
    ASSERT_EQ(c.status, 0) << st << c.err;
  }
  std::vector<std::string> rows = dir.lines("sa.csv");
  const std::vector<std::string> rowsB = dir.lines("sb.csv");
  rows.insert(rows.end(), rowsB.begin() + 1, rowsB.end());
  EXPECT_EQ(dir.lines("mixed.csv"), rows);

  // A word that is no transform, and transforms that exclude each other, make no study.
  const ProcessRun bad = runProcess(dir, study, {"init", "bad", "a.txt:log,cube", "--lags", "1", "--hidden", "1", "--seeds", "1"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("\"cube\" is not a transform (one of: log, sqrt, diff, denoise, std)"), std::string::npos) << bad.err;
  const ProcessRun both = runProcess(dir, study, {"init", "bad", "a.txt:log,sqrt", "--lags", "1", "--hidden", "1", "--seeds", "1"});
  EXPECT_EQ(both.status, 1);
  EXPECT_NE(both.err.find("--log and --sqrt exclude each other"), std::string::npos) << both.err;
  EXPECT_FALSE(dir.has("bad"));
}

TEST(StudyInit, ASeriesOwnLastStandsInPlaceOfTheStudysAsInAStudyOfItsOwn) {
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("a.txt", seriesText(logisticOrbit(80, 0.3)));
  dir.put("b.txt", seriesText(logisticOrbit(80, 0.6)));
  const std::vector<std::string> common = {"--lags", "1-2", "--hidden", "1", "--seeds", "1"};
  const auto init = [&](std::vector<std::string> args) {
    args.insert(args.end(), common.begin(), common.end());
    const ProcessRun r = runProcess(dir, study, args);
    EXPECT_EQ(r.status, 0) << r.err;
  };
  init({"init", "mixed", "a.txt:last=30,log", "b.txt", "--last", "50", "--standardise"});
  init({"init", "sa", "a.txt", "--last", "30", "--log"});
  init({"init", "sb", "b.txt", "--last", "50", "--standardise"});
  std::vector<std::string> joined = dir.lines("sa/manifest.csv");
  const std::vector<std::string> sb = dir.lines("sb/manifest.csv");
  joined.insert(joined.end(), sb.begin() + 1, sb.end());
  EXPECT_EQ(dir.lines("mixed/manifest.csv"), joined);
  ASSERT_EQ(joined.size(), 5u);
  EXPECT_NE(joined[1].find(",--last 30 --log,"), std::string::npos) << joined[1];
  for (const std::string& run : runNames(dir.path("mixed"))) {
    const std::string other = run[0] == 'a' ? "sa" : "sb";
    EXPECT_EQ(dir.get("mixed/runs/" + run + "/run.dat"), dir.get(other + "/runs/" + run + "/run.dat")) << run;
  }
}

TEST(StudySlurm, TheBatchScriptRunsTheUnfinishedLinesWithoutExportingAnything) {
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("s.txt", seriesText(logisticOrbit(40, 0.3)));
  ASSERT_EQ(runProcess(dir, study, {"init", "st", "s.txt", "--lags", "1-2", "--hidden", "1", "--seeds", "1-3"}).status, 0);
  // Lines 1 and 3 finished: the array is the other four.
  ASSERT_EQ(runProcess(dir, study, {"task", "st", "1"}).status, 0);
  ASSERT_EQ(runProcess(dir, study, {"task", "st", "s-l1-s3"}).status, 0);
  // Without a cluster configuration the script is written all the same.
  const Launch noCluster = withEnv({{"SLURM_CONF", dir.path("none.conf")}});
  const ProcessRun r = runProcess(dir, study, {"slurm", "st", "--partition", "short", "--time", "00:10:00"}, noCluster);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string st = dir.path("st");
  EXPECT_EQ(r.out, "tarno-study: wrote " + st + "/slurm/batch-1.sh: 4 runs as a job array\n");
  const std::string tools = study.substr(0, study.rfind('/'));
  const std::string tarno = tarnoBinary();
  EXPECT_EQ(dir.get("st/slurm/batch-1.sh"),
            "#!/bin/bash\n"
            "# Runs of the study " + st + " not finished when this was written, one array task\n"
            "# per run: the run's line in manifest.csv (1 = the first run) is the array index + 0.\n"
            "#SBATCH --job-name=tarno-study\n"
            "#SBATCH --array=2,4-6\n"
            "#SBATCH --ntasks=1\n"
            "#SBATCH --cpus-per-task=1\n"
            "#SBATCH --output=" + st + "/slurm/batch-1-%a.log\n"
            "#SBATCH --partition=short\n"
            "#SBATCH --time=00:10:00\n"
            "exec " + study + " task --tarno " + tarno + " " + st + " \"$((SLURM_ARRAY_TASK_ID + 0))\"\n");
  // The script's step is the task of its line: run by hand for index 2, it finishes line 2.
  ASSERT_EQ(runProcess(dir, "/bin/bash", {dir.path("st/slurm/batch-1.sh")}, withEnv({{"SLURM_ARRAY_TASK_ID", "2"}}))
                .status,
            0);
  EXPECT_TRUE(dir.has("st/runs/s-l1-s2/done/run.out"));
  // A second script does not touch the first, and holds what is left.
  const ProcessRun again = runProcess(dir, study, {"slurm", "st"}, noCluster);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(dir.get("st/slurm/batch-2.sh").find("#SBATCH --array=4-6\n"), std::string::npos);
  EXPECT_EQ(dir.get("st/slurm/batch-2.sh").find("--partition"), std::string::npos);
  EXPECT_EQ(runProcess(dir, study, {"slurm", "st", "--time", "1 day"}, noCluster).status, 1);
  // A submission that sbatch refuses leaves no unused script behind (the queue, asked first, is empty).
  mkdir(dir.path("bin").c_str(), 0755);
  dir.put("bin/sbatch", "#!/bin/sh\necho 'sbatch: error: invalid partition specified: short' >&2\nexit 1\n");
  chmod(dir.path("bin/sbatch").c_str(), 0755);
  dir.put("bin/squeue", "#!/bin/sh\nexit 0\n");
  chmod(dir.path("bin/squeue").c_str(), 0755);
  const ProcessRun refused = runProcess(
      dir, study, {"slurm", "st", "--submit", "--partition", "short"},
      withEnv({{"SLURM_CONF", dir.path("none.conf")}, {"PATH", dir.path("bin") + ":" + std::getenv("PATH")}}));
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("sbatch refused " + st + "/slurm/batch-3.sh; it is removed"), std::string::npos)
      << refused.err;
  EXPECT_EQ(entries(dir.path("st/slurm")), (std::vector<std::string>{"batch-1.sh", "batch-2.sh"}));
}

TEST(StudySlurm, ATimeLimitWithSecondsIsWrittenInWholeMinutesRoundedUpWithANote) {
  NEED_STUDY_TOOLS();
  // Slurm keeps whole minutes: what the script asks is what the tasks get.
  struct Case {
    std::string given, written, note;
  };
  const Case cases[] = {
      {"0:00:02", "1", "--time 0:00:02 (below one minute) is written as 1\n"},
      {"0:59", "1", "--time 0:59 (below one minute) is written as 1\n"},
      {"1:30", "2", "--time 1:30 is written as 2\n"},
      {"1-00:00:30", "1441", "--time 1-00:00:30 is written as 1441\n"},
      {"00:10:00", "00:10:00", ""},
      {"5", "5", ""},
      {"2-12", "2-12", ""},
  };
  ScratchDir dir;
  dir.put("s.txt", seriesText(logisticOrbit(40, 0.3)));
  ASSERT_EQ(runProcess(dir, study, {"init", "st", "s.txt", "--lags", "1", "--hidden", "1", "--seeds", "1"}).status, 0);
  const Launch noCluster = withEnv({{"SLURM_CONF", dir.path("none.conf")}});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const ProcessRun r = runProcess(dir, study, {"slurm", "st", "--time", c.given}, noCluster);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string script = dir.get("st/slurm/batch-" + std::to_string(++n) + ".sh");
    EXPECT_NE(script.find("\n#SBATCH --time=" + c.written + "\n"), std::string::npos) << script;
    EXPECT_EQ(r.err, c.note.empty() ? "" : "tarno-study: note: Slurm keeps time limits in whole minutes: " + c.note);
  }
}

TEST(StudyInit, RefusesWhatCannotMakeAStudyAndLeavesNothingBehind) {
  NEED_STUDY_TOOLS();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"init", "old", "a.txt", "--lags", "1", "--hidden", "1", "--seeds", "1"}, 2, "old exists already"},
      {{"init", "st", "a.txt", "--lags", "1", "--hidden", "1", "--seeds", "0-2"}, 1, "--seeds: 0-2 is out of range"},
      {{"init", "st", "a.txt", "--lags", "21", "--hidden", "1", "--seeds", "1"}, 1, "--lags: 21 is out of range"},
      {{"init", "st", "a.txt", "--lags", "1", "--hidden", "3-2", "--seeds", "1"}, 1, "--hidden: 3-2 is an empty range"},
      {{"init", "st", "a.txt", "--lags", "x", "--hidden", "1", "--seeds", "1"}, 1, "is not N, A-B or a list"},
      {{"init", "st", "a.txt", "--lags", "1", "--hidden", "1"}, 1, "needs --lags, --hidden and --seeds"},
      {{"init", "st", "a.txt", "sub/a.txt", "--lags", "1", "--hidden", "1", "--seeds", "1"}, 1, "two series are named a"},
      {{"init", "st", "missing.txt", "--lags", "1", "--hidden", "1", "--seeds", "1"}, 2, "cannot read the series"},
      {{"init", "st", "a b.txt", "--lags", "1", "--hidden", "1", "--seeds", "1"}, 1, "must be letters, digits"},
      // A name that reads as an option, and numbers that shell arithmetic would wrap.
      {{"init", "-rf", "a.txt", "--lags", "1", "--hidden", "1", "--seeds", "1"}, 1,
       "init: the study folder \"-rf\" starts with '-', which reads as an option"},
      {{"init", "st", "a.txt", "--lags", "1", "--hidden", "1", "--seeds", "18446744073709551617"}, 1,
       "--seeds: 18446744073709551617 is out of range 1..2147483646"},
      {{"init", "st", "a.txt", "--lags", "18446744073709551618", "--hidden", "1", "--seeds", "1"}, 1,
       "--lags: 18446744073709551618 is out of range 1..20"},
      {{"init", "st", "a.txt", "--lags", "1", "--hidden", "18446744073709551617", "--seeds", "1"}, 1,
       "--hidden: 18446744073709551617 is out of range 0..146"},
      {{"init", "st", "a.txt", "--lags", "1", "--hidden", "1", "--seeds", "1", "--surrogates", "18446744073709551617"},
       1, "--surrogates: \"18446744073709551617\" is not a number of surrogates of 1..999"},
      {{"init", "st", "a.txt:log,last=0", "--lags", "1", "--hidden", "1", "--seeds", "1"}, 1,
       "\"last=0\" is not last=N with N of 1..999999999"},
      {{"run", "old", "--jobs", "18446744073709551617"}, 1, "--jobs: \"18446744073709551617\" is not a whole number of 1..99999"},
      {{"run", "old", "--progress", "-1"}, 1, "--progress: \"-1\" is not a whole number of 0..86400"},
      // On the common sample of 4 lags, 3 values are too few for the first run: nothing is kept.
      {{"init", "st", "a.txt", "--lags", "1,4", "--hidden", "1", "--seeds", "1"}, 1, "tarno-prep refused run a-l1-s1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    dir.put("a.txt", "0.1\n0.2\n0.4\n");
    dir.put("a b.txt", "0.1\n0.2\n0.4\n");
    mkdir(dir.path("sub").c_str(), 0755);
    dir.put("sub/a.txt", "0.1\n0.2\n0.4\n");
    mkdir(dir.path("old").c_str(), 0755);
    dir.put("old/keep", "x");
    const ProcessRun r = runProcess(dir, study, c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a b.txt", "a.txt", "old", "sub"}));
    EXPECT_EQ(dir.get("old/keep"), "x");
  }
}

TEST(StudyRun, FinishedRunsMatchAPlainRunAndAFailedRunIsRecordedAndRetried) {
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("s.txt", seriesText(logisticOrbit(120, 0.3)));
  ASSERT_EQ(runProcess(dir, study, {"init", "st", "s.txt", "--lags", "1-2", "--hidden", "1-2", "--seeds", "1-2",
                                    "--exponents", "--maxit", "20"}).status, 0);
  // The data file of one run ends after five observations: tarno stops with status 1.
  const std::string broken = "s-l2-s1";
  const std::string full = dir.get("st/runs/" + broken + "/run.dat");
  const std::vector<std::string> lines = splitLines(full);
  dir.put("st/runs/" + broken + "/run.dat", joinLines({lines.begin(), lines.begin() + 5}));
  ScratchDir plainDir;
  plainDir.put("run.ctl", dir.get("st/runs/s-l1-s2/run.ctl"));
  plainDir.put("run.dat", dir.get("st/runs/s-l1-s2/run.dat"));

  const ProcessRun first = runProcess(dir, study, {"run", "st", "--jobs", "2"});
  EXPECT_EQ(first.status, 1);
  EXPECT_NE(first.out.find(broken + " failed with exit status 1"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("3 finished, 1 failed, 0 not run"), std::string::npos) << first.out;
  for (const std::string& run : runNames(dir.path("st"))) {
    SCOPED_TRACE(run);
    const std::string base = "st/runs/" + run;
    if (run == broken) {
      EXPECT_FALSE(dir.has(base + "/done"));
      const std::vector<std::string> failed = entries(dir.path(base));
      ASSERT_EQ(failed.size(), 3u);  // run.ctl, run.dat and one failure record
      const std::string record = base + "/" + failed[0];
      EXPECT_EQ(failed[0].rfind("failed-", 0), 0u) << failed[0];
      EXPECT_EQ(dir.get(record + "/status"), "1\n");
      EXPECT_NE(dir.get(record + "/console.txt").find("End of file encountered! Check data file."),
                std::string::npos);
      continue;
    }
    EXPECT_EQ(entries(dir.path(base + "/done")),
              (std::vector<std::string>{"console.txt", "diagnostics.csv", "run.der", "run.out"}));
  }
  EXPECT_TRUE(entries(dir.path("st/scratch")).empty());

  // The same control file run by hand gives the same report, derivatives and console.
  const ProcessRun plain = runTarno(plainDir, {"run.ctl"});
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(dir.get("st/runs/s-l1-s2/done/run.out"), plainDir.get("run.out"));
  EXPECT_EQ(dir.get("st/runs/s-l1-s2/done/run.der"), plainDir.get("run.der"));
  EXPECT_EQ(dir.get("st/runs/s-l1-s2/done/console.txt"), plain.out + plain.err);

  // A second run leaves the finished runs alone and tries the failed one again.
  std::map<std::string, std::string> before;
  for (const std::string& run : runNames(dir.path("st"))) before[run] = identity(dir.path("st/runs/" + run + "/done/run.out"));
  const ProcessRun second = runProcess(dir, study, {"run", "st"});
  EXPECT_EQ(second.status, 1);
  for (const auto& [run, id] : before) EXPECT_EQ(identity(dir.path("st/runs/" + run + "/done/run.out")), id) << run;
  EXPECT_EQ(entries(dir.path("st/runs/" + broken)).size(), 4u);
  const std::vector<std::string> log = jobLogCommands(dir.get("st/joblog"));
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(runOfCommand(log[4]), broken);

  // Mended, it finishes, and then nothing is left to do.
  dir.put("st/runs/" + broken + "/run.dat", full);
  EXPECT_EQ(runProcess(dir, study, {"run", "st"}).status, 0);
  const ProcessRun last = runProcess(dir, study, {"run", "st"});
  EXPECT_EQ(last.status, 0);
  EXPECT_NE(last.out.find("4 finished, 0 failed, 0 not run"), std::string::npos) << last.out;
  EXPECT_EQ(jobLogCommands(dir.get("st/joblog")).size(), 6u);
}

// Sends sig to every live process of the session sid that is not stopped
// already (with SIGSTOP) or at all (else); returns how many.
int signalSessionOnce(pid_t sid, int sig) {
  int n = 0;
  for (const std::string& e : entries("/proc")) {
    if (e.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = readFile("/proc/" + e + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // After the command in parentheses: state, ppid, pgrp, session.
    char state;
    long ppid, pgrp, session;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld", &state, &ppid, &pgrp, &session) == 4 &&
        session == sid && state != 'Z' && !(sig == SIGSTOP && state == 'T') &&
        kill(static_cast<pid_t>(std::stol(e)), sig) == 0) {
      ++n;
    }
  }
  return n;
}

// Kills every process of the session sid (the study's run and all it
// started) at one moment: first every one is stopped, again and again until
// none is left running (a process may start another meanwhile), so that none
// sees another die and acts on it (a task recording its tarno's death as a
// failure); then every one is killed, until none is left. Returns how many
// were killed.
int killSession(pid_t sid) {
  while (signalSessionOnce(sid, SIGSTOP) > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int killed = 0;
  for (int n = signalSessionOnce(sid, SIGKILL); n > 0; n = signalSessionOnce(sid, SIGKILL)) {
    killed += n;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return killed;
}

TEST(StudyRun, AStudyFolderNamedWithBlanksAndShellCharactersIsJustAName) {
  // GNU parallel hands its command to a shell: the study's path reaches the
  // task as one argument, and nothing in it is run. Slurm's batch script
  // cannot carry such a path, and says so.
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("s.txt", seriesText(logisticOrbit(60, 0.3)));
  const std::string name = "my study;touch injected";
  ASSERT_EQ(runProcess(dir, study, {"init", name, "s.txt", "--lags", "1", "--hidden", "1", "--seeds", "1"}).status, 0);
  const ProcessRun r = runProcess(dir, study, {"run", name});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("1 finished, 0 failed, 0 not run"), std::string::npos) << r.out;
  EXPECT_TRUE(dir.has(name + "/runs/s-l1-s1/done/run.out"));
  EXPECT_FALSE(dir.has("injected"));
  EXPECT_FALSE(dir.has("my study"));
  // A batch script's #SBATCH lines take no quoting: slurm refuses the path.
  const ProcessRun batch = runProcess(dir, study, {"slurm", name});
  EXPECT_EQ(batch.status, 1);
  EXPECT_NE(batch.err.find("holds a blank or a control character"), std::string::npos) << batch.err;
  EXPECT_FALSE(dir.has(name + "/slurm"));
}

TEST(StudyRun, StudyFoldersNamedWithParallelsReplacementStringsRunAsThemselves) {
  // GNU parallel reads {}, {#}, {%} and {.} in its command template: the
  // study's path never goes there, so each study runs its own runs.
  NEED_STUDY_TOOLS();
  for (const std::string name : {"x{}y", "x{#}y", "a b", "x{%}y{.}"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    dir.put("s.txt", seriesText(logisticOrbit(60, 0.3)));
    ASSERT_EQ(runProcess(dir, study, {"init", name, "s.txt", "--lags", "1-2", "--hidden", "1", "--seeds", "1"}).status,
              0);
    const ProcessRun r = runProcess(dir, study, {"run", name, "--jobs", "2"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("2 finished, 0 failed, 0 not run"), std::string::npos) << r.out;
    for (const std::string& run : runNames(dir.path(name))) EXPECT_TRUE(dir.has(name + "/runs/" + run + "/done/run.out")) << run;
    EXPECT_EQ(loggedRuns(dir.get(name + "/joblog")), (std::multiset<std::string>{"s-l1-s1", "s-l2-s1"}));
    std::vector<std::string> both = {name, "s.txt"};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(entries(dir.path()), both);
  }
}

TEST(StudyRun, ASecondRunOrSlurmIsRefusedNamingTheHolderWhileCollectReadsOn) {
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("s.txt", seriesText(logisticOrbit(2000, 0.3)));
  ASSERT_EQ(runProcess(dir, study, {"init", "st", "s.txt", "--lags", "1-3", "--hidden", "1-3", "--seeds", "1-2",
                                    "--exponents"}).status, 0);
  Started first = startProcess(dir, study, {"run", "st", "--jobs", "1"});
  ASSERT_GT(first.pid, 0);
  const std::string holder = "tarno-study run, process " + std::to_string(first.pid) + " on ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (readFile(dir.path("st/lock")).find(holder) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const std::vector<std::string>& second : {std::vector<std::string>{"run", "st"}, {"slurm", "st"}}) {
    SCOPED_TRACE(second[0]);
    const ProcessRun r = runProcess(dir, study, second, withEnv({{"SLURM_CONF", dir.path("none.conf")}}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(dir.path("st") + " is in use by " + holder), std::string::npos) << r.err;
  }
  const ProcessRun reading = runProcess(dir, study, {"collect", "st"});
  EXPECT_EQ(reading.err.find("in use"), std::string::npos) << reading.err;
  EXPECT_NE(reading.out.find("Runs without results"), std::string::npos) << reading.out;
  const ProcessRun done = finish(first);
  EXPECT_EQ(done.status, 0) << done.out << done.err;
  // Every run ran once, by the first call alone; nothing was dropped or left behind.
  const std::vector<std::string> runs = runNames(dir.path("st"));
  EXPECT_EQ(loggedRuns(dir.get("st/joblog")), std::multiset<std::string>(runs.begin(), runs.end()));
  EXPECT_EQ(done.out.find("dropped"), std::string::npos) << done.out;
  EXPECT_EQ(entries(dir.path("st")),
            (std::vector<std::string>{"init.log", "joblog", "lock", "manifest.csv", "runs", "scratch", "study.txt"}));
  EXPECT_FALSE(dir.has("st/slurm"));
  // Once the holder has ended, the study is free again.
  EXPECT_EQ(runProcess(dir, study, {"run", "st"}).status, 0);
}

TEST(StudyRun, AStudyKilledMidRunResumesAndRunsEveryRunExactlyOnce) {
  NEED_STUDY_TOOLS();
  ScratchDir dir;
  dir.put("s.txt", seriesText(logisticOrbit(3000, 0.3)));
  ASSERT_EQ(runProcess(dir, study, {"init", "st", "s.txt", "--lags", "1-3", "--hidden", "1-3", "--seeds", "1-4",
                                    "--exponents"}).status, 0);
  const std::vector<std::string> runs = runNames(dir.path("st"));
  ASSERT_EQ(runs.size(), 12u);
  const auto finished = [&] {
    std::set<std::string> done;
    for (const std::string& run : runs) {
      if (exists(dir.path("st/runs/" + run + "/done"))) done.insert(run);
    }
    return done;
  };

  // The study runs in a session of its own, so that everything it started can be killed at once.
  Started started = startProcess(dir, "/usr/bin/setsid", {study, "run", "st", "--jobs", "2"});
  ASSERT_GT(started.pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (finished().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GT(killSession(started.pid), 0);
  finish(started);
  const std::set<std::string> before = finished();
  ASSERT_GE(before.size(), 2u);
  ASSERT_LT(before.size(), runs.size()) << "every run finished before the kill: the test needs longer runs";
  std::map<std::string, std::string> ids;
  for (const std::string& run : before) ids[run] = identity(dir.path("st/runs/" + run + "/done/run.out"));
  const size_t logged = jobLogCommands(dir.get("st/joblog")).size();

  const ProcessRun resumed = runProcess(dir, study, {"run", "st", "--jobs", "2"});
  EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
  EXPECT_EQ(finished().size(), runs.size());
  for (const auto& [run, id] : ids) EXPECT_EQ(identity(dir.path("st/runs/" + run + "/done/run.out")), id) << run;
  // The resumed call ran exactly the runs that were not finished, each once.
  const std::vector<std::string> log = jobLogCommands(dir.get("st/joblog"));
  ASSERT_GE(log.size(), logged);
  std::multiset<std::string> rerun;
  for (size_t i = logged; i < log.size(); ++i) rerun.insert(runOfCommand(log[i]));
  std::multiset<std::string> want;
  for (const std::string& run : runs) {
    if (!before.count(run)) want.insert(run);
  }
  EXPECT_EQ(rerun, want);
  // Scratch folders of the killed runs are gone, and no run has a failure record.
  EXPECT_EQ(entries(dir.path("st/scratch")), std::vector<std::string>{}) << resumed.out;
  for (const std::string& run : runs) {
    EXPECT_EQ(entries(dir.path("st/runs/" + run)), (std::vector<std::string>{"done", "run.ctl", "run.dat"})) << run;
  }
}

}  // namespace
}  // namespace tarno::test
