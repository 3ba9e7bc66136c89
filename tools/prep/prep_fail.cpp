// How tarno-prep gives up: one message on standard error, then a non-zero exit.
// Status 1 refuses the request or its data, status 2 reports a file that failed.
#include "prep_fail.h"

#include <cstdio>
#include <cstdlib>

namespace tarno::prep {

void fail(int status, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "tarno-prep: %s\n", message.c_str());
  std::exit(status);
}

void note(const std::string& message) {
  std::fprintf(stderr, "tarno-prep: note: %s\n", message.c_str());
}

}  // namespace tarno::prep
