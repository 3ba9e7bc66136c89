// Scratch folders, running the built program, and control and data texts for
// the whole-program tests.
#include "program_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Starts the built program as a child process in a scratch folder and turns its end into a status,
// a signal number and the console bytes. Control and data texts are built as strings, put into the
// folder, and read by the child, which runs with that folder as its working directory. The
// constructor of the running object forks and executes; follow() then drains the pipe to its end
// before it waits for the process. The destructor cleans up whatever follow() has not finished.
extern char** environ;

namespace tarno::harness {

ScratchDir::ScratchDir() {
  char tmpl[] = "/tmp/tarno-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so the template must be a writable array. Going on after
  // a failure would leave path_ empty, and put("a") would then aim at "/a".
  if (mkdtemp(tmpl) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    std::abort();
  }
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  // With an error_code a failed removal is dropped instead of thrown out of a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::put(const std::string& name, const std::string& content) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.good()) ADD_FAILURE() << "cannot write " << name << " in " << path_;
}

std::string ScratchDir::get(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  if (!in.is_open()) {
    ADD_FAILURE() << "cannot read " << name << " in " << path_;
    return {};
  }
  std::ostringstream all;
  // An empty file inserts no characters and sets failbit on the stream, but str() still gives the
  // empty string.
  all << in.rdbuf();
  return all.str();
}

bool ScratchDir::has(const std::string& name) const {
  std::error_code ec;
  // The link itself is examined, not its target, so a dangling symbolic link counts as an entry.
  return std::filesystem::symlink_status(path_ + "/" + name, ec).type() !=
         std::filesystem::file_type::not_found;
}

RunningTarno::RunningTarno(const ScratchDir& dir, const std::vector<std::string>& args, const StartOptions& options) {
  // Everything the child needs is prepared before the fork: after it the
  // child only changes folder, rewires its standard streams, sets its limit
  // and executes.
  std::vector<char*> argv;
  std::string name = "tarno";
  argv.push_back(name.data());
  // argv points into these strings, so the vector is complete before the first pointer is taken
  // and must not change until execve.
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envcopies = options.env;
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  for (std::string& e : envcopies) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* folder = dir.path().c_str();
  auto isClosed = [&](int fd) {
    for (int c : options.closed)
      if (c == fd) return true;
    return false;
  };
  const bool closeIn = isClosed(0), closeOut = isClosed(1), closeErr = isClosed(2);
  const long long limit = options.fileSizeLimit;

  int pipefd[2];
  if (pipe(pipefd) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  pid_ = fork();
  if (pid_ < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(pipefd[0]);
    close(pipefd[1]);
    return;
  }
  if (pid_ == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    // Status 126 means the setup failed, 127 below that execve did. _exit leaves the stdio buffers
    // copied from the parent unflushed, so pending test output is not written twice.
    if (chdir(folder) != 0 || devnull < 0 || dup2(devnull, 0) < 0 || dup2(pipefd[1], 1) < 0) _exit(126);
    close(pipefd[0]);
    close(pipefd[1]);
    close(devnull);
    if (limit >= 0) {
      // With the signal ignored, a write beyond the limit fails with EFBIG.
      const rlimit fsize{rlim_t(limit), rlim_t(limit)};
      // Both the ignored signal and the limit survive execve, so they hold for the program itself.
      if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &fsize) != 0) _exit(126);
    }
    // Closed last, after the rewiring. With 1 closed the child holds no write end any more, so the
    // parent reads end of file at once and an empty console.
    if (closeIn) close(0);
    if (closeOut) close(1);
    if (closeErr) close(2);
    execve(TARNO_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  // While the parent kept its own write end open, follow() would never see end of file.
  close(pipefd[1]);
  console_ = fdopen(pipefd[0], "r");
}

// After a completed follow() both members are reset and nothing happens here. Otherwise the kill
// comes before the wait, so that a child still running, or stopped by SIGSTOP, cannot block the
// test; the wait reaps it.
RunningTarno::~RunningTarno() {
  if (console_) std::fclose(console_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

ProgramRun RunningTarno::follow(const std::function<void(const std::string& line)>& act) {
  ProgramRun run{-1, {}};
  // A failed start, or a second call after the console was read, returns status -1 and an empty
  // console.
  if (pid_ <= 0 || !console_) return run;
  // Byte by byte, so that every byte of the console is kept as it came.
  std::string line;
  for (int c; (c = std::getc(console_)) != EOF;) {
    run.console += char(c);
    line += char(c);
    if (c == '\n') {
      // The line still carries its "\n". The child keeps running while act does its work, unless
      // act stops it.
      if (act) act(line);
      line.clear();
    }
  }
  if (act && !line.empty()) act(line);
  std::fclose(console_);
  console_ = nullptr;
  int wstatus = 0;
  // Waiting comes after the reading: a child blocked on a full pipe would never exit. A signal
  // caught by the test process merely restarts the wait.
  while (waitpid(pid_, &wstatus, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      return run;
    }
  }
  // The process is reaped and its number may be reused, so the destructor must not signal it.
  pid_ = -1;
  if (WIFEXITED(wstatus)) {
    run.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    run.signal = WTERMSIG(wstatus);
    // The shell's convention: a run killed by SIGKILL (9) gives 137.
    run.status = 128 + run.signal;
  }
  return run;
}

ProgramRun runTarno(const ScratchDir& dir, const std::vector<std::string>& args, const StartOptions& options) {
  RunningTarno running(dir, args, options);
  return running.follow();
}

// Labels sit at even indices and values at odd ones, for example ntobs at 7 and "hmin hmax" at 11.
// A test that edits by index depends on this order.
std::vector<std::string> controlLines(const ControlSpec& s) {
  auto num = [](int v) { return std::to_string(v); };
  return {
      "Title of the run",
      s.title,
      "Name of the data file",
      s.datafile,
      "Name of the report file",
      s.outfile,
      "Number of observations",
      num(s.ntobs),
      "Number of lagged inputs",
      num(s.nlag),
      "Smallest and largest number of hidden units",
      num(s.hmin) + " " + num(s.hmax),
      "Lyapunov exponents (1 = yes)",
      num(s.lesw),
      "Scaling of the inputs (0 none, 1 standardise, 2 logistic, 3 doubled)",
      num(s.iscale),
      "Random seed and number of tries",
      num(s.iseed) + " " + num(s.ntry),
      "Maximum iterations and tolerance",
      num(s.maxit) + " " + s.tol,
      "Write the parameter file (1 = yes)",
      num(s.parsw),
      "Name of the parameter file",
      s.parfile,
      "Write the fitted-values file (1 = yes)",
      num(s.fitsw),
      "Name of the fitted-values file",
      s.fitfile,
      "Write the derivatives file (1 = yes)",
      num(s.dersw),
      "Name of the derivatives file",
      s.derfile,
  };
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A "\r" before the line end stays in the line. "a\n\nb" gives "a", "" and "b"; an empty text
  // gives no lines.
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

std::string controlText(const ControlSpec& spec) { return joinLines(controlLines(spec)); }

// The shortest decimal text that reads back as the same double.
static std::string exact(double v) {
  // The shortest form of a double needs at most 24 characters, so 40 suffice. to_chars writes no
  // terminating null, hence the end taken from r.ptr; 1e30 becomes "1e+30".
  char buf[40];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string dataText(const std::vector<double>& targets,
                     const std::vector<std::vector<double>>& lags) {
  std::string text;
  for (size_t t = 0; t < targets.size(); ++t) {
    text += std::to_string(t + 1) + " " + exact(targets[t]);
    // Targets beyond the last row of lags get a line without inputs, so lags may be shorter than
    // targets or empty.
    if (t < lags.size()) {
      for (double v : lags[t]) text += " " + exact(v);
    }
    text += "\n";
  }
  return text;
}

std::string dataText(const std::vector<double>& series, int nlag) {
  std::string text;
  // The first nlag values serve as inputs only. The series 5, 6, 7 with nlag 1 gives "2 6 5" and
  // "3 7 6"; a series no longer than nlag gives an empty text.
  for (size_t t = size_t(nlag); t < series.size(); ++t) {
    text += std::to_string(t + 1);
    for (int k = 0; k <= nlag; ++k) text += " " + exact(series[t - size_t(k)]);
    text += "\n";
  }
  return text;
}

std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace tarno::harness
