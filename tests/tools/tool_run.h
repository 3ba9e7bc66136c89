// Support for the tests of the companion tools: a fresh scratch folder, and a
// tool run in it with its standard output, standard error and exit status.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarno::tooltest {

// A fresh temporary folder with an empty working folder inside it, removed
// with everything in it when the object goes out of scope. Tools run in the
// working folder; their captured output lives beside it, not in it.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& work() const { return work_; }
  // The folder that holds the working folder and the captured output.
  const std::string& root() const { return root_; }
  // Writes content as it stands to the file name of the working folder; it must not exist yet.
  void put(const std::string& name, const std::string& content) const;
  // The bytes of the file name of the working folder; fails the test when it cannot be read.
  std::string get(const std::string& name) const;
  bool has(const std::string& name) const;

 private:
  std::string root_, work_;
};

// The end of one tool run: status is the exit status (128 plus the signal
// number when it was killed), out and err what it wrote.
struct ToolRun {
  int status;
  std::string out, err;
};

// Runs program with args (argv[0] not included) in the working folder of dir,
// standard input from /dev/null, with the environment variables env added.
ToolRun runTool(const Scratch& dir, const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, std::string>>& env = {});

// Whether an executable file exists at path.
bool isExecutable(const std::string& path);

// The lines of text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace tarno::tooltest
