// Fresh temporary folders for tests: files put in and read back, and a folder
// made the working folder for a test's life.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarno::test {

// A fresh folder under /tmp, removed with everything in it when the object
// goes out of scope.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of the entry name of the folder.
  std::string path(const std::string& name) const { return path_ + "/" + name; }
  // Writes content (bytes as they stand) to the file name, replacing it.
  void put(const std::string& name, const std::string& content) const;
  // The bytes of the file name; fails the test when it cannot be read.
  std::string get(const std::string& name) const;
  // The records of the file name, without their line ends.
  std::vector<std::string> lines(const std::string& name) const;
  // Whether the folder holds an entry called name (a dangling link included).
  bool has(const std::string& name) const;
  // Puts the path of name into a blank-padded field of len characters, as
  // the run's name fields hold it; fails the test when it does not fit.
  void field(char* dest, int32_t len, const std::string& name) const;

 private:
  std::string path_;
};

// The bytes of the file at path (outside a scratch folder: the shipped
// examples, fixtures); fails the test when it cannot be read.
std::string fileBytes(const std::string& path);

// A scratch folder made the working folder for the object's life; the
// previous working folder is restored at the end.
class WorkDir : public ScratchDir {
 public:
  WorkDir();
  ~WorkDir();

 private:
  std::filesystem::path old_;
};

}  // namespace tarno::test
