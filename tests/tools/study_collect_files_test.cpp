// collect's CSV files under faults: a full disk, SIGTERM and SIGKILL at any
// moment, a name taken, and a file system without unnamed files (the fault
// preload of tests/support) leave each requested file whole or absent.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/series.h"
#include "study_tools.h"

namespace tarno::test {
namespace {

const std::string study = TARNO_STUDY;
const std::string collect = study + "-collect";
const std::vector<std::string> csvNames = {"a.csv", "b.csv", "c.csv"};

// One finished study for every test here, and its three CSV files as an
// undisturbed collect writes them.
class CollectFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!isExecutable(tarnoBinary()) || !isExecutable("/usr/bin/parallel")) return;
    dir_ = new ScratchDir;
    dir_->put("a.txt", seriesText(logisticOrbit(200, 0.3)));
    dir_->put("b.txt", seriesText(logisticOrbit(200, 0.6)));
    ASSERT_EQ(runProcess(*dir_, study, {"init", "st", "a.txt", "b.txt", "--lags", "1-2", "--hidden", "1-2", "--seeds",
                                        "1-3", "--exponents", "--maxit", "20"})
                  .status,
              0);
    ASSERT_EQ(runProcess(*dir_, study, {"run", "st"}).status, 0);
    mkdir(dir_->path("ref").c_str(), 0755);
    const ProcessRun r = runProcess(*dir_, collect, args("ref"));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& f : csvNames) want_.push_back(dir_->get("ref/" + f));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // collect's arguments that write a.csv, b.csv and c.csv into folder.
  static std::vector<std::string> args(const std::string& folder, const std::vector<std::string>& names = csvNames) {
    std::vector<std::string> a = {"st"};
    const char* options[] = {"--csv", "--summary", "--stability"};
    for (size_t i = 0; i < csvNames.size(); ++i) {
      for (const std::string& n : names) {
        if (n == csvNames[i]) a.insert(a.end(), {options[i], folder + "/" + n});
      }
    }
    return a;
  }

  // Each requested file of folder is absent or as the undisturbed collect
  // wrote it, and the folder holds nothing else; returns the absent ones.
  static std::vector<std::string> wholeOrAbsent(const std::string& folder) {
    std::vector<std::string> absent;
    for (const std::string& e : entries(dir_->path(folder))) {
      EXPECT_TRUE(e == "a.csv" || e == "b.csv" || e == "c.csv") << folder << " holds " << e;
    }
    for (size_t i = 0; i < csvNames.size(); ++i) {
      if (!dir_->has(folder + "/" + csvNames[i])) {
        absent.push_back(csvNames[i]);
      } else {
        EXPECT_EQ(dir_->get(folder + "/" + csvNames[i]), want_[i]) << csvNames[i] << " is not whole";
      }
    }
    return absent;
  }

  void SetUp() override {
    NEED_STUDY_TOOLS();
    ASSERT_NE(dir_, nullptr);
  }

  static ScratchDir* dir_;
  static std::vector<std::string> want_;
};

ScratchDir* CollectFiles::dir_ = nullptr;
std::vector<std::string> CollectFiles::want_;

// A tmpfs of a given size on a folder, unmounted at the end of the scope.
struct SmallDisk {
  std::string path;
  bool mounted = false;
  SmallDisk(const std::string& at, long kib) : path(at) {
    mkdir(at.c_str(), 0755);
    mounted = mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + std::to_string(kib) + "k").c_str()) == 0;
  }
  bool grow(long kib) const {
    return mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT, ("size=" + std::to_string(kib) + "k").c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted) umount(path.c_str());
  }
};

TEST_F(CollectFiles, AFullDiskLeavesNothingAndTheRetryWithSpaceWritesTheWholeFiles) {
  int failed = 0, whole = 0;
  for (long kib = 4; kib <= 96; kib += 4) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    SmallDisk disk(dir_->path("m"), kib);
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "): needs root";
    const ProcessRun r = runProcess(*dir_, collect, args("m"));
    const std::vector<std::string> absent = wholeOrAbsent("m");
    if (r.status == 0) {
      ++whole;
      EXPECT_TRUE(absent.empty());
      continue;
    }
    ++failed;
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("No space left on device (nothing written)"), std::string::npos) << r.err;
    EXPECT_EQ(absent, csvNames);
    ASSERT_TRUE(disk.grow(1024));
    const ProcessRun retry = runProcess(*dir_, collect, args("m"));
    EXPECT_EQ(retry.status, 0) << retry.err;
    EXPECT_TRUE(wholeOrAbsent("m").empty());
  }
  EXPECT_GT(failed, 0) << "no size was too small: the loop tests nothing";
  EXPECT_GT(whole, 0);
}

TEST_F(CollectFiles, SigtermOrSigkillAtAnyMomentLeavesEachFileWholeOrAbsent) {
  // The kills are spread over the time of an undisturbed collect.
  mkdir(dir_->path("t").c_str(), 0755);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(runProcess(*dir_, collect, args("t")).status, 0);
  const auto span = std::chrono::steady_clock::now() - start;
  int killed = 0;
  for (int i = 0; i < 40; ++i) {
    const int sig = i % 2 == 0 ? SIGTERM : SIGKILL;
    const std::string folder = std::string("k").append(std::to_string(i));
    SCOPED_TRACE(folder + (sig == SIGTERM ? " SIGTERM" : " SIGKILL"));
    mkdir(dir_->path(folder).c_str(), 0755);
    Started run = startProcess(*dir_, collect, args(folder));
    ASSERT_GT(run.pid, 0);
    std::this_thread::sleep_for(span * (i / 2) / 20);
    kill(run.pid, sig);
    const ProcessRun r = finish(run);
    if (r.status == 128 + sig) ++killed;
    const std::vector<std::string> absent = wholeOrAbsent(folder);
    if (absent.empty()) continue;
    // The files that are missing are written whole by a call of their own.
    const ProcessRun retry = runProcess(*dir_, collect, args(folder, absent));
    EXPECT_EQ(retry.status, 0) << retry.err;
    EXPECT_TRUE(wholeOrAbsent(folder).empty());
  }
  EXPECT_GE(killed, 10) << "few kills hit a running collect: the test needs a longer one";
}

TEST_F(CollectFiles, ATakenNameIsRefusedBeforeAnythingIsWritten) {
  mkdir(dir_->path("r").c_str(), 0755);
  dir_->put("r/b.csv", "mine\n");
  const ProcessRun r = runProcess(*dir_, collect, args("r"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("r/b.csv exists already; it is left untouched"), std::string::npos) << r.err;
  EXPECT_EQ(entries(dir_->path("r")), std::vector<std::string>{"b.csv"});
  EXPECT_EQ(dir_->get("r/b.csv"), "mine\n");
  // A dangling link is a taken name too, and a name starting with '-' is refused as such.
  ASSERT_EQ(symlink("nowhere", dir_->path("r/a.csv").c_str()), 0);
  EXPECT_EQ(runProcess(*dir_, collect, args("r", {"a.csv", "c.csv"})).status, 2);
  EXPECT_EQ(entries(dir_->path("r")), (std::vector<std::string>{"a.csv", "b.csv"}));
  const ProcessRun dash = runProcess(*dir_, collect, {"st", "--csv", "-r.csv"});
  EXPECT_EQ(dash.status, 1);
  EXPECT_NE(dash.err.find("--csv: \"-r.csv\" starts with '-'"), std::string::npos) << dash.err;
}

// The environment of a collect whose unnamed files in folder fail to open
// with EOPNOTSUPP, as on a file system without them (the first open only: one
// file); with an errno for write, the k-th write to it fails instead.
Launch withoutUnnamedFiles(const std::string& folder, int writeErrno = 0, long k = 0) {
  Launch launch = withEnv({{"LD_PRELOAD", TARNO_FAULT_PRELOAD}, {"TARNO_FAULT_FILES", folder}});
  if (writeErrno == 0) {
    launch.env.insert(launch.env.end(), {{"TARNO_FAULT_CALL", "open"}, {"TARNO_FAULT_AT", "1"},
                                         {"TARNO_FAULT_ERRNO", std::to_string(EOPNOTSUPP)}});
  } else {
    launch.env.insert(launch.env.end(), {{"TARNO_FAULT_CALL", "write"}, {"TARNO_FAULT_AT", std::to_string(k)},
                                         {"TARNO_FAULT_ERRNO", std::to_string(writeErrno)}});
  }
#if defined(__SANITIZE_ADDRESS__)
  launch.env.emplace_back("ASAN_OPTIONS", "verify_asan_link_order=0");
#endif
  return launch;
}

TEST_F(CollectFiles, WithoutUnnamedFilesAHiddenNameStandsInAndGoesAtAnyEndOrStoppingSignal) {
  // Undisturbed, and with the writes failing (as on a full disk): the whole
  // file, or nothing, and no hidden name left behind.
  mkdir(dir_->path("u").c_str(), 0755);
  const ProcessRun plain = runProcess(*dir_, collect, args("u", {"a.csv"}), withoutUnnamedFiles("u"));
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(entries(dir_->path("u")), std::vector<std::string>{"a.csv"});
  EXPECT_EQ(dir_->get("u/a.csv"), want_[0]);
  for (long k : {1, 2, 3}) {
    SCOPED_TRACE("write " + std::to_string(k) + " fails");
    const std::string folder = std::string("w").append(std::to_string(k));
    mkdir(dir_->path(folder).c_str(), 0755);
    const ProcessRun full = runProcess(*dir_, collect, args(folder, {"a.csv"}), withoutUnnamedFiles(folder, ENOSPC, k));
    EXPECT_EQ(full.status, 2) << full.err;
    EXPECT_EQ(entries(dir_->path(folder)), std::vector<std::string>{}) << full.err;
  }
  // SIGTERM and SIGINT at points over its time remove the hidden name too.
  const auto start = std::chrono::steady_clock::now();
  mkdir(dir_->path("v").c_str(), 0755);
  ASSERT_EQ(runProcess(*dir_, collect, args("v", {"a.csv"}), withoutUnnamedFiles("v")).status, 0);
  const auto span = std::chrono::steady_clock::now() - start;
  int killed = 0;
  for (int i = 0; i < 20; ++i) {
    const int sig = i % 2 == 0 ? SIGTERM : SIGINT;
    const std::string folder = std::string("s").append(std::to_string(i));
    SCOPED_TRACE(folder);
    mkdir(dir_->path(folder).c_str(), 0755);
    Started run = startProcess(*dir_, collect, args(folder, {"a.csv"}), withoutUnnamedFiles(folder));
    ASSERT_GT(run.pid, 0);
    std::this_thread::sleep_for(span * (i / 2) / 10);
    kill(run.pid, sig);
    if (finish(run).status == 128 + sig) ++killed;
    const std::vector<std::string> left = entries(dir_->path(folder));
    EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"a.csv"}) << left.size() << " entries, " << left[0];
    if (!left.empty()) {
      EXPECT_EQ(dir_->get(folder + "/a.csv"), want_[0]);
    }
  }
  EXPECT_GE(killed, 5) << "few signals hit a running collect: the test needs a longer one";
}

}  // namespace
}  // namespace tarno::test
