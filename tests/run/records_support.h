// Helpers of the record-layer tests: a writer whose output is collected in
// memory, a temporary folder, and small file helpers.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "run/record_writer.h"

namespace tarno::test {

// A RecordWriter attached to a memory stream; text() is everything written so far.
class Captured {
 public:
  Captured() : f_(open_memstream(&buf_, &size_)), w(f_) {}
  ~Captured() {
    std::fclose(f_);
    std::free(buf_);
  }
  std::string text() {
    std::fflush(f_);
    return std::string(buf_, size_);
  }

 private:
  char* buf_ = nullptr;
  size_t size_ = 0;
  FILE* f_;

 public:
  RecordWriter w;
};

// A fresh folder under /tmp, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tarno-records-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sends the console (standard output) to standard error, where death tests
// look for the messages.
inline void consoleToStderr() {
  std::fflush(stdout);
  dup2(2, 1);
}

}  // namespace tarno::test
