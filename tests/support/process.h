// Programs started as a user starts them, in a scratch folder: the built
// tarno, the companion tools, with their console captured.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/run_stop.h"
#include "support/scratch.h"

namespace tarno::test {

// The path of the built tarno.
const char* tarnoBinary();

// How a program is started: variables added to its environment, a limit on
// the size of the files it may write (RLIMIT_FSIZE, with SIGXFSZ ignored so
// that a write beyond it fails with EFBIG; 0 means no limit), and which of
// the standard descriptors 0, 1, 2 it finds closed (with 1 closed nothing of
// its standard output is read; with 2 closed nothing of its standard error).
struct Launch {
  std::vector<std::pair<std::string, std::string>> env;
  long fileSizeLimit = 0;
  std::vector<int> closed;
};

// A launch that only adds variables to the environment.
inline Launch withEnv(std::vector<std::pair<std::string, std::string>> env) {
  Launch launch;
  launch.env = std::move(env);
  return launch;
}

// The end of one run: status is the exit status, or 128 plus the signal
// number when the process was killed; out and err what it wrote.
struct ProcessRun {
  int status = -1;
  std::string out, err;
};

// A program started and still running: its standard output is read through
// out as it arrives; its standard error goes to a file read at the end.
struct Started {
  pid_t pid = -1;
  FILE* out = nullptr;
  FILE* err = nullptr;
};

// Starts program with args (argv[0] not included) in the folder dir, standard
// input from /dev/null. pid is -1 when it could not be started.
Started startProcess(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args,
                     const Launch& launch = {});

// Reads the standard output of a started program to its end, calling line
// (when given) on every line as it arrives, then waits for the program.
ProcessRun finish(Started& run, const std::function<void(const std::string&)>& line = {});

// startProcess and finish in one.
ProcessRun runProcess(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args,
                      const Launch& launch = {});

// The built tarno run in dir with args.
inline ProcessRun runTarno(const ScratchDir& dir, const std::vector<std::string>& args) {
  return runProcess(dir, tarnoBinary(), args);
}

// Whether an executable file exists at path.
bool isExecutable(const std::string& path);

}  // namespace tarno::test
