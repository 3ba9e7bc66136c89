// Support for the tests of the companion tools: a fresh scratch folder, and a
// tool run in it with its standard output, standard error and exit status.
#include "tool_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace tarno::tooltest {

// Gives a test its own folder tree under /tmp and runs a program there in a child process. A test
// fills the working folder with put, calls runTool, then looks at the returned ToolRun or at the
// files through get and has. The child's output goes to files in root, not pipes, so the parent
// can wait first and read afterwards without a full pipe stalling the child. When mkdtemp fails,
// the test is marked failed and both paths stay empty.
Scratch::Scratch() {
  char tmpl[] = "/tmp/tarno-tools-XXXXXX";
  const char* made = mkdtemp(tmpl);
  if (made == nullptr) {
    ADD_FAILURE() << "cannot make a scratch folder";
    return;
  }
  root_ = made;
  work_ = root_ + "/work";
  std::filesystem::create_directory(work_);
}

Scratch::~Scratch() {
  std::error_code ec;
  // The error_code overload reports a failed removal in ec instead of throwing out of a
  // destructor.
  if (!root_.empty()) std::filesystem::remove_all(root_, ec);
}

void Scratch::put(const std::string& name, const std::string& content) const {
  const std::string path = work_ + "/" + name;
  // A failed ASSERT returns from put only; the calling test goes on.
  ASSERT_FALSE(std::filesystem::exists(path)) << path << " exists already";
  std::ofstream f(path, std::ios::binary);
  f << content;
  ASSERT_TRUE(f.good()) << "cannot write " << path;
}

std::string Scratch::get(const std::string& name) const {
  std::ifstream f(work_ + "/" + name, std::ios::binary);
  if (!f) {
    ADD_FAILURE() << "cannot read " << work_ << "/" << name;
    return {};
  }
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Scratch::has(const std::string& name) const {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as present.
  return lstat((work_ + "/" + name).c_str(), &st) == 0;
}

namespace {

std::string readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

ToolRun runTool(const Scratch& dir, const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, std::string>>& env) {
  const std::string outPath = dir.root() + "/stdout";
  const std::string errPath = dir.root() + "/stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and stdio buffers copied from the test process. The caller
    // sees 126 as an ordinary status.
    if (in < 0 || out < 0 || err < 0 || chdir(dir.work().c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv does not search PATH, and after the chdir a relative program path is resolved from the
    // working folder.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) {
    ADD_FAILURE() << "cannot run " << program;
    return {-1, {}, {}};
  }
  // An exit with 3 gives 3; a kill by signal 11 gives 139.
  const int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return {status, readAll(outPath), readAll(errPath)};
}

bool isExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// A final line feed adds no empty line: "a\n\nb\n" gives "a", "", "b", and empty text gives none.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  std::string line;
  while (std::getline(s, line)) lines.push_back(line);
  return lines;
}

}  // namespace tarno::tooltest
