// The CSV files of collect, each whole or absent: written where no reader
// sees them, synced, then linked under their names, never over another file.
#include "whole_files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarno::study {

namespace {

// The hidden temporary names of this process, for the exit and the signals
// to remove: a fixed table, so that a signal handler can read it safely.
constexpr int maxTemporaries = 16;
char temporaries[maxTemporaries][PATH_MAX];
volatile sig_atomic_t ntemporaries = 0;

const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void removeTemporaries() {
  for (sig_atomic_t i = 0; i < ntemporaries; ++i) {
    if (temporaries[i][0] != '\0') unlink(temporaries[i]);
  }
}

void onStopSignal(int sig) {
  removeTemporaries();
  signal(sig, SIG_DFL);
  raise(sig);
}

// The stop signals held back for the life of this object: one that comes
// meanwhile is handled when it ends.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : stopSignals) sigaddset(&held, sig);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

// Registers name in the table; the first one also sets up the cleanup.
bool remember(const std::string& name) {
  if (ntemporaries == maxTemporaries || name.size() >= PATH_MAX) return false;
  if (ntemporaries == 0) {
    std::atexit(removeTemporaries);
    for (int sig : stopSignals) {
      struct sigaction sa {};
      sa.sa_handler = onStopSignal;
      sigemptyset(&sa.sa_mask);
      sigaction(sig, &sa, nullptr);
    }
  }
  std::memcpy(temporaries[ntemporaries], name.c_str(), name.size() + 1);
  ntemporaries = ntemporaries + 1;
  return true;
}

void forget(const std::string& name) {
  for (sig_atomic_t i = 0; i < ntemporaries; ++i) {
    if (name == temporaries[i]) temporaries[i][0] = '\0';
  }
}

// The mode that open gives a new file of mode 0666 under this process's umask.
mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string problem(const std::string& what, const std::string& path, int err) {
  return "cannot " + what + " " + path + ": " + std::strerror(err);
}

}  // namespace

WholeFiles::~WholeFiles() {
  for (File& x : files_) {
    if (x.f) std::fclose(x.f);
    if (!x.temporary.empty()) {
      unlink(x.temporary.c_str());
      forget(x.temporary);
    }
  }
}

FILE* WholeFiles::add(const std::string& path, std::string& why) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    why = path + " exists already; it is left untouched";
    return nullptr;
  }
  File x;
  x.path = path;
  const std::string folder = folderOf(path);
  x.fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (x.fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a hidden name beside the file.
    const size_t slash = path.find_last_of('/');
    std::string name = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".partial-XXXXXX";
    // A signal between the making of the name and its entry in the table waits.
    const HeldSignals held;
    x.fd = mkostemp(name.data(), O_CLOEXEC);
    if (x.fd >= 0) {
      fchmod(x.fd, newFileMode());
      x.temporary = name;
      if (!remember(name)) {
        unlink(name.c_str());
        close(x.fd);
        why = "cannot create " + path + ": too many files at once";
        return nullptr;
      }
    }
  }
  if (x.fd < 0) {
    why = problem("create", path, errno);
    return nullptr;
  }
  x.f = fdopen(x.fd, "w");
  if (x.f == nullptr) {
    why = problem("create", path, errno);
    close(x.fd);
    if (!x.temporary.empty()) {
      unlink(x.temporary.c_str());
      forget(x.temporary);
    }
    return nullptr;
  }
  files_.push_back(std::move(x));
  return files_.back().f;
}

bool WholeFiles::publish(std::string& why) {
  for (File& x : files_) {
    errno = 0;
    if (std::fflush(x.f) != 0 || std::ferror(x.f) != 0 || fsync(x.fd) != 0) {
      why = problem("write", x.path, errno != 0 ? errno : EIO) + " (nothing written)";
      return false;
    }
  }
  // The links are made with the stop signals held back: a signal then ends
  // the process after them.
  const HeldSignals held;
  size_t linked = 0;
  for (; linked < files_.size(); ++linked) {
    const File& x = files_[linked];
    const std::string from = x.temporary.empty() ? "/proc/self/fd/" + std::to_string(x.fd) : x.temporary;
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, x.path.c_str(), x.temporary.empty() ? AT_SYMLINK_FOLLOW : 0) != 0) {
      why = errno == EEXIST ? x.path + " was made by another process meanwhile; it is left untouched"
                            : problem("create", x.path, errno);
      break;
    }
  }
  if (linked < files_.size()) {
    for (size_t i = 0; i < linked; ++i) unlink(files_[i].path.c_str());
    if (linked > 0) why += " (the others removed again)";
  }
  const bool whole = linked == files_.size();
  for (File& x : files_) {
    std::fclose(x.f);
    x.f = nullptr;
    if (!x.temporary.empty()) {
      unlink(x.temporary.c_str());
      forget(x.temporary);
      x.temporary.clear();
    }
  }
  return whole;
}

}  // namespace tarno::study
