// A fresh temporary folder for the result files of a test, with the run's
// blank-padded name fields pointed into it and the files read back as lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/run_state.h"

namespace tarno::testing_support {

class ResultFolder {
 public:
  ResultFolder() {
    char tmpl[] = "/tmp/tarno_fit_XXXXXX";
    const char* made = mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
    path_ = made ? made : "/tmp";
  }
  ~ResultFolder() { std::filesystem::remove_all(path_); }
  ResultFolder(const ResultFolder&) = delete;
  ResultFolder& operator=(const ResultFolder&) = delete;

  std::string path(const std::string& name) const { return path_ + "/" + name; }

  // Puts the path of name into a blank-padded field of len characters.
  void field(char* dest, int32_t len, const std::string& name) const {
    const std::string p = path(name);
    ASSERT_LE(p.size(), size_t(len));
    std::memset(dest, ' ', size_t(len));
    std::memcpy(dest, p.data(), p.size());
  }

  // The records of the file, without their line ends.
  std::vector<std::string> lines(const std::string& name) const {
    std::ifstream in(path(name));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
  }

 private:
  std::string path_;
};

// The reals of free-layout records, in order.
inline std::vector<double> freeReals(const std::vector<std::string>& records) {
  std::vector<double> v;
  for (const std::string& r : records) {
    std::istringstream in(r);
    double x;
    while (in >> x) v.push_back(x);
  }
  return v;
}

}  // namespace tarno::testing_support
