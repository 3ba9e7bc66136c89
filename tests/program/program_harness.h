// Support for whole-program tests: a fresh scratch folder, the built tarno run
// in it, and the texts of small control and data files.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tarno::harness {

// A fresh temporary folder under /tmp, removed with everything in it when the
// object goes out of scope.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes content (bytes as they stand) to the file name in the folder, replacing it.
  void put(const std::string& name, const std::string& content) const;
  // The whole file name of the folder as bytes; fails the test when it cannot be read.
  std::string get(const std::string& name) const;
  // Whether the folder holds an entry called name.
  bool has(const std::string& name) const;

 private:
  std::string path_;
};

// The end of one run of the program: status is the exit status, or 128 plus
// the signal number when the process was killed (signal then holds that
// number, else 0); console is its standard output.
struct ProgramRun {
  int status;
  std::string console;
  int signal = 0;
};

// How a run is started, beyond the folder and the arguments.
struct StartOptions {
  std::vector<int> closed;        // of the descriptors 0, 1, 2: left closed (1 closed: no console is read)
  long long fileSizeLimit = -1;   // when >= 0, RLIMIT_FSIZE of the process, with SIGXFSZ ignored
  std::vector<std::string> env;   // "NAME=value" entries added to the environment
};

// TARNO_BINARY started with the arguments (argv[0] not included) in the
// folder dir, standard input from /dev/null unless it is to be closed, its
// standard output read line by line as it arrives.
class RunningTarno {
 public:
  RunningTarno(const ScratchDir& dir, const std::vector<std::string>& args, const StartOptions& options = {});
  ~RunningTarno();
  RunningTarno(const RunningTarno&) = delete;
  RunningTarno& operator=(const RunningTarno&) = delete;

  pid_t pid() const { return pid_; }
  // Reads the console to its end, calling act (when given) on every line as
  // it arrives, then waits for the process: the whole run.
  ProgramRun follow(const std::function<void(const std::string& line)>& act = {});

 private:
  pid_t pid_ = -1;
  std::FILE* console_ = nullptr;
};

// Runs TARNO_BINARY with the arguments (argv[0] not included) in the folder
// dir, standard input from /dev/null, and captures its standard output.
ProgramRun runTarno(const ScratchDir& dir, const std::vector<std::string>& args, const StartOptions& options = {});

// Every value of a control file. Text fields are written as they stand.
struct ControlSpec {
  std::string title = "Test run";
  std::string datafile = "data.dat";
  std::string outfile = "report.out";
  int ntobs = 4;
  int nlag = 1;
  int hmin = 1;
  int hmax = 1;
  int lesw = 0;
  int iscale = 0;
  int iseed = 12345;
  int ntry = 50;
  int maxit = 100;
  std::string tol = "1.0E-8";
  int parsw = 0;
  std::string parfile = "param.out";
  int fitsw = 0;
  std::string fitfile = "fitted.out";
  int dersw = 0;
  std::string derfile = "deriv.out";
};

// The 32 lines of the control file, without line ends: descriptive lines and
// value lines alternating. Tests that need a damaged file edit these lines.
std::vector<std::string> controlLines(const ControlSpec& spec);
// The lines joined, each ended by "\n".
std::string joinLines(const std::vector<std::string>& lines);
// The lines of a text, each without its line end (a last line without one included).
std::vector<std::string> splitLines(const std::string& text);
// joinLines(controlLines(spec)).
std::string controlText(const ControlSpec& spec);

// A data file with one line per observation t = 1, 2, ...: t, the target of t,
// then the row of lagged inputs of t. Numbers are written so that they read
// back exactly.
std::string dataText(const std::vector<double>& targets,
                     const std::vector<std::vector<double>>& lags);
// A data file formed from a series x_1..x_N and nlag: for t = nlag+1 .. N one
// line t, x_t, x_{t-1} .. x_{t-nlag}, so N - nlag observations.
std::string dataText(const std::vector<double>& series, int nlag);

// The text with every "\n" replaced by "\r\n".
std::string withCrLf(const std::string& text);

}  // namespace tarno::harness
