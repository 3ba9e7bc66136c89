// Where each run of a study stands: finished (its results in runs/RUN/done),
// failed (a failure record runs/RUN/failed-*: tarno's exit status, or ended by Slurm), or not run.
#include "study_runs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace tarno::study {

namespace {

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

RunPlace placeOf(const std::string& study, const std::string& run) {
  RunPlace p;
  const std::string folder = study + "/runs/" + run;
  if (isFolder(folder + "/done")) {
    p.state = RunState::Finished;
    p.done = folder + "/done";
    return p;
  }
  std::string latest;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.rfind("failed-", 0) == 0 && n > latest && isFolder(folder + "/" + n)) latest = n;
    }
    closedir(d);
  }
  if (latest.empty()) return p;
  p.state = RunState::Failed;
  p.record = "runs/" + run + "/" + latest;
  // tarno's exit status, or the words of a task that Slurm ended.
  std::ifstream in(folder + "/" + latest + "/status");
  std::string line;
  std::getline(in, line);
  if (line.rfind(slurmEnded, 0) == 0) {
    p.status = line;
  } else if (!(std::istringstream(line) >> p.status)) {
    p.status.assign(1, '?');  // assign, not = "?": g++ 12 warns falsely on that
  }
  return p;
}

std::string howItEnded(const RunPlace& p) {
  return p.status.rfind(slurmEnded, 0) == 0 ? p.status : "failed with exit status " + p.status;
}

}  // namespace tarno::study
