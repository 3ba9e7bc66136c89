// The console (standard output) of code under test: captured into a string,
// sent to a file, or sent to standard error where death tests read it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/files.h"

namespace tarno::test {

// Standard output sent to the file name from here on (for the child of a
// death test, whose console is then read back by the parent).
inline void redirectConsole(const char* name) {
  std::fflush(stdout);
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || dup2(fd, 1) < 0) std::abort();
  close(fd);
}

// Sends the console to standard error, where a death test's matcher reads
// it; called first thing in the death test's statement.
inline void consoleToStderr() {
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

// Standard output captured for the object's life into a file of the working
// folder; text() gives what was written so far.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    std::fflush(stdout);
    saved_ = dup(1);
    redirectConsole(name_);
  }
  ~ConsoleCapture() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    std::remove(name_);
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::string text() const {
    std::fflush(stdout);
    return readFile(name_);
  }

 private:
  static constexpr const char* name_ = "console.capture";
  int saved_;
};

}  // namespace tarno::test
