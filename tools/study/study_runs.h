// Where each run of a study stands: finished (its results in runs/RUN/done),
// failed (a failure record runs/RUN/failed-*: tarno's exit status, or ended by Slurm), or not run.
#pragma once

#include <string>

namespace tarno::study {

enum class RunState { Finished, Failed, NotRun };

struct RunPlace {
  RunState state = RunState::NotRun;
  std::string done;     // the folder of the results, when finished
  std::string record;   // Failed: the latest failure record, relative to the study folder
  std::string status;   // Failed: the exit status it holds ("?" when unreadable), or the
                        // whole line "ended by Slurm: WHY" of a task that Slurm ended
};

// How the status of a Slurm-ended task's record begins (tarno-study writes it).
inline constexpr const char* slurmEnded = "ended by Slurm: ";

// Looks at the run folder runs/RUN of the study folder. A finished run is
// finished whatever failures came before it; of several failure records the
// latest (their names sort by time) stands.
RunPlace placeOf(const std::string& study, const std::string& run);

// A failed run's end in words: "failed with exit status 1", or the record's
// own "ended by Slurm: TIME LIMIT".
std::string howItEnded(const RunPlace& p);

}  // namespace tarno::study
