// Standard input, output and error made open: /dev/null wherever one is closed.
// The descriptors are taken in increasing order, so open returns the one missing.
#include "run/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/run_stop.h"

namespace tarno {

void openStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got != fd) {
      if (got >= 0) close(got);
      endRun(exitFileError);
    }
  }
}

}  // namespace tarno
