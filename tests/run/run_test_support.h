// Support for tests of the run steps: a fresh working folder, small files in
// it, and the console (standard output) captured into a string.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tarno::testsupport {

// A fresh folder under /tmp made the working folder for the object's life;
// the previous working folder is restored and the folder removed at the end.
class WorkDir {
 public:
  WorkDir() : old_(std::filesystem::current_path()) {
    char tmpl[] = "/tmp/tarno-unit-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    path_ = tmpl;
    std::filesystem::current_path(path_);
  }
  ~WorkDir() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

 private:
  std::filesystem::path old_;
  std::filesystem::path path_;
};

inline void writeFile(const std::string& name, const std::string& content) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

inline bool exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(name, ec);
}

// Standard output sent to the file name from here on (for the child of a
// death test, whose console is then read back by the parent).
inline void redirectConsole(const char* name) {
  std::fflush(stdout);
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || dup2(fd, 1) < 0) std::abort();
  close(fd);
}

// Standard output captured for the object's life; text() gives what was
// written so far.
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
  static constexpr const char* name_ = "console.capture";  // in the working folder
  int saved_;
};

// n blanks.
inline std::string sp(int n) { return std::string(size_t(n), ' '); }

}  // namespace tarno::testsupport
