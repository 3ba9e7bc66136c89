// What the tests of tarno-study need on the machine: the built tarno and GNU
// parallel; a test without them is skipped, saying which is missing.
#pragma once

#include <dirent.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"

#define NEED_STUDY_TOOLS()                                                                               \
  do {                                                                                                   \
    if (!::tarno::test::isExecutable(::tarno::test::tarnoBinary())) GTEST_SKIP() << "tarno is not built"; \
    if (!::tarno::test::isExecutable("/usr/bin/parallel")) GTEST_SKIP() << "GNU parallel is not installed"; \
  } while (0)

namespace tarno::test {

// The names of the entries of a folder, sorted; empty when it does not exist.
inline std::vector<std::string> entries(const std::string& path) {
  std::set<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
  }
  return {names.begin(), names.end()};
}

}  // namespace tarno::test
