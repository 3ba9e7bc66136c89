// Fresh temporary folders for tests: files put in and read back, and a folder
// made the working folder for a test's life.
#include "support/scratch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>

#include "support/files.h"

namespace tarno::test {

ScratchDir::ScratchDir() {
  char tmpl[] = "/tmp/tarno-test-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    std::abort();
  }
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::put(const std::string& name, const std::string& content) const {
  if (!writeFile(path(name), content)) ADD_FAILURE() << "cannot write " << name << " in " << path_;
}

std::string ScratchDir::get(const std::string& name) const {
  if (!exists(path(name))) ADD_FAILURE() << "cannot read " << name << " in " << path_;
  return readFile(path(name));
}

std::vector<std::string> ScratchDir::lines(const std::string& name) const { return splitLines(get(name)); }

bool ScratchDir::has(const std::string& name) const { return exists(path(name)); }

void ScratchDir::field(char* dest, int32_t len, const std::string& name) const {
  const std::string p = path(name);
  ASSERT_LE(p.size(), size_t(len));
  std::memset(dest, ' ', size_t(len));
  std::memcpy(dest, p.data(), p.size());
}

std::string fileBytes(const std::string& path) {
  if (!exists(path)) ADD_FAILURE() << "cannot read " << path;
  return readFile(path);
}

WorkDir::WorkDir() : old_(std::filesystem::current_path()) { std::filesystem::current_path(path()); }

WorkDir::~WorkDir() { std::filesystem::current_path(old_); }

}  // namespace tarno::test
