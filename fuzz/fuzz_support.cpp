// Support shared by the fuzz targets: endRun throws, the console writes into a
// fixed buffer in memory, inputs are written to files in a scratch folder.
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/run_stop.h"
#include "state/run_state.h"

namespace tarno {

// The run's exit as the fuzz targets see it: every stream flushed, then the
// status thrown to the target, which catches it. libFuzzer must never see exit().
void endRun(int status) {
  std::fflush(nullptr);
  throw fuzz::RunEnded{status};
}

// The stop hook that a result file's create sets has no use here: a stop
// throws instead of ending the process.
void setStopHook(void (*)()) {}

}  // namespace tarno

namespace tarno::fuzz {

namespace {

constexpr size_t consolecap = 1 << 16;
char consoleBuf[consolecap + 1];
char folder[64];
char field[namelen];
char path[128];

void removeFolder() {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace

void setUp() {
  // The console writer takes stdout when it is first used, so it writes here.
  stdout = fmemopen(consoleBuf, consolecap, "w");
  if (!stdout) expect(false, "fmemopen for the console");
  std::snprintf(folder, sizeof folder, "/tmp/tarno-fuzz-XXXXXX");
  if (!mkdtemp(folder)) expect(false, "mkdtemp for the scratch folder");
  std::atexit(removeFolder);
}

void clearConsole() {
  std::fflush(stdout);
  std::rewind(stdout);
}

std::string_view consoleText() {
  std::fflush(stdout);
  long n = std::ftell(stdout);
  return std::string_view(consoleBuf, n < 0 ? 0 : size_t(n));
}

std::string_view lastRecord() {
  std::string_view t = consoleText();
  if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
  size_t nl = t.rfind('\n');
  return nl == std::string_view::npos ? t : t.substr(nl + 1);
}

const char* scratchPath(const char* leaf) {
  std::snprintf(path, sizeof path, "%s/%s", folder, leaf);
  return path;
}

const char* scratchFile(const char* leaf, const uint8_t* data, size_t size) {
  const char* p = scratchPath(leaf);
  int fd = ::open(p, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) expect(false, "cannot write the scratch file");
  for (size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) expect(false, "cannot write the scratch file");
    done += size_t(n);
  }
  ::close(fd);
  size_t n = std::strlen(p);
  if (n > size_t(namelen)) expect(false, "scratch path longer than a name field");
  std::memcpy(field, p, n);
  std::memset(field + n, ' ', size_t(namelen) - n);
  return field;
}

std::string inputErrorRecord(std::string_view path, long line, std::string_view word, const char* reason) {
  std::string shown;
  for (size_t i = 0; i < word.size() && i < 40; ++i) {
    unsigned char c = static_cast<unsigned char>(word[i]);
    shown += (c < 0x20 || c >= 0x7f) ? '?' : char(c);
  }
  return "  Input error in file " + std::string(path) + ", line " + std::to_string(line) + ": \"" + shown + "\" " +
         reason + "\n";
}

std::string endOfFileRecord(std::string_view path, long line) {
  return "  End-of-file error in file " + std::string(path) + " after line " + std::to_string(line) + "\n";
}

void expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "tarno fuzz: expectation broken: %s\n", what);
  std::abort();
}

}  // namespace tarno::fuzz
