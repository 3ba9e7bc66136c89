// Programs started as a user starts them, in a scratch folder, with their
// standard output read through a pipe and their standard error kept in a file.
#include "support/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarno::test {

const char* tarnoBinary() { return TARNO_BINARY; }

Started startProcess(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args,
                     const Launch& launch) {
  // Everything the child needs is prepared before the fork: after it the
  // child only changes folder, rewires (or closes) its standard streams and
  // executes.
  std::vector<std::string> copies;
  copies.push_back(program);
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const char* folder = dir.path().c_str();
  const rlimit fsize{rlim_t(launch.fileSizeLimit), rlim_t(launch.fileSizeLimit)};

  Started run;
  int pipefd[2];
  FILE* err = std::tmpfile();
  if (err == nullptr || pipe(pipefd) != 0) {
    ADD_FAILURE() << "cannot make the streams of " << program << ": " << std::strerror(errno);
    if (err != nullptr) std::fclose(err);
    return run;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(pipefd[0]);
    close(pipefd[1]);
    std::fclose(err);
    return run;
  }
  if (pid == 0) {
    const int devnull = open("/dev/null", O_RDONLY);
    if (chdir(folder) != 0 || devnull < 0 || dup2(devnull, 0) < 0 || dup2(pipefd[1], 1) < 0 ||
        dup2(fileno(err), 2) < 0)
      _exit(126);
    close(pipefd[0]);
    close(pipefd[1]);
    close(devnull);
    for (const auto& [name, value] : launch.env) setenv(name.c_str(), value.c_str(), 1);
    if (launch.fileSizeLimit > 0 && (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &fsize) != 0))
      _exit(126);
    for (int fd : launch.closed) close(fd);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipefd[1]);
  run.pid = pid;
  run.out = fdopen(pipefd[0], "r");
  run.err = err;
  return run;
}

ProcessRun finish(Started& run, const std::function<void(const std::string&)>& line) {
  ProcessRun end;
  if (run.pid < 0) return end;
  char* text = nullptr;
  size_t cap = 0;
  for (ssize_t n; (n = getline(&text, &cap, run.out)) > 0;) {
    const std::string got(text, size_t(n));
    end.out += got;
    if (line) line(got);
  }
  std::free(text);
  std::fclose(run.out);
  int wstatus = 0;
  while (waitpid(run.pid, &wstatus, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      break;
    }
  }
  if (WIFEXITED(wstatus)) {
    end.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    end.status = 128 + WTERMSIG(wstatus);
  }
  std::rewind(run.err);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, run.err)) > 0;) end.err.append(buf, n);
  std::fclose(run.err);
  run = Started{};
  return end;
}

ProcessRun runProcess(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args,
                      const Launch& launch) {
  Started run = startProcess(dir, program, args, launch);
  return finish(run);
}

bool isExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace tarno::test
