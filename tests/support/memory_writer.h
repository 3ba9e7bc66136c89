// A RecordWriter whose output is collected in memory, for tests of the
// record layer and of the routines that write records.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <string>

#include "records/record_writer.h"

namespace tarno::test {

// A RecordWriter attached to a memory stream; text() is everything written so far.
class Captured {
 public:
  Captured() : f_(open_memstream(&buf_, &size_)), w(f_) {}
  ~Captured() {
    std::fclose(f_);
    std::free(buf_);
  }
  std::string text() {
    std::fflush(f_);
    return std::string(buf_, size_);
  }

 private:
  char* buf_ = nullptr;
  size_t size_ = 0;
  FILE* f_;

 public:
  RecordWriter w;
};

}  // namespace tarno::test
