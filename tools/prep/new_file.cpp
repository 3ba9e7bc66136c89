// Output files of tarno-prep: created new or not at all; an existing file
// is never opened for writing, and a file that could not be finished is removed.
#include "new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarno::prep {

bool nameTaken(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool writeNewFile(const std::string& path, const std::string& text, std::string& message) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    message = errno == EEXIST ? path + " already exists; it is left untouched"
                              : "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      message = "cannot write " + path + ": " + std::strerror(n < 0 ? errno : EIO);
      close(fd);
      unlink(path.c_str());
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (close(fd) != 0) {
    message = "cannot write " + path + ": " + std::strerror(errno);
    unlink(path.c_str());
    return false;
  }
  return true;
}

}  // namespace tarno::prep
