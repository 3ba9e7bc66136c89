// Input records: one line buffer per reader, lines split into free-layout
// values, each value checked and converted, every failure reported by line.
#include "records/record_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "records/free_value.h"

namespace tarno {

namespace {

[[noreturn]] void readerFault(const char* what) {
  std::fprintf(stderr, "tarno: record reader: %s\n", what);
  std::abort();
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

const char* const notInteger = "is not an integer";
const char* const notNumber = "is not a number";

}  // namespace

RecordReader::RecordReader() = default;

RecordReader::~RecordReader() {
  if (f_) std::fclose(f_);
  std::free(line_);
}

void RecordReader::open(const char* name, int32_t len) {
  static const char* what = "cannot open input file";
  if (f_) readerFault("open on a reader that is open");
  name_.set(name, len);
  if (name_.error) fileError(what, name_, std::strerror(name_.error));
  // O_NONBLOCK: a named pipe without a writer does not hold the open; it is
  // refused below, and the other files are read with blocking reads.
  int fd = ::open(name_.path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fileError(what, name_, std::strerror(errno));
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    fileError(what, name_, std::strerror(EISDIR));
  }
  if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
    ::close(fd);
    fileError(what, name_, "not a regular file");
  }
  fcntl(fd, F_SETFL, 0);
  f_ = fdopen(fd, "r");
  if (!f_) {
    int e = errno;
    ::close(fd);
    fileError(what, name_, std::strerror(e));
  }
  if (!line_) {
    line_ = static_cast<char*>(std::malloc(linecap + 1));
    if (!line_) fileError(what, name_, std::strerror(ENOMEM));
  }
  n_ = 0;
  lineno_ = 0;
}

void RecordReader::close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
}

// Reads the next line into line_ without its line end and a carriage return
// before it; false at the end of the file. A read failure, or a line longer
// than linecap, ends the run.
bool RecordReader::nextLine() {
  if (!f_) readerFault("read from a reader that is not open");
  size_t n = 0;
  int c;
  errno = 0;
  while ((c = getc_unlocked(f_)) != EOF && c != '\n') {
    if (n > linecap) tooLong();  // one more character than a line and a carriage return
    line_[n++] = char(c);
  }
  if (c == EOF && std::ferror(f_)) fileError("cannot read input file", name_, std::strerror(errno ? errno : EIO));
  if (c == EOF && n == 0) {
    n_ = 0;
    return false;
  }
  if (n > 0 && line_[n - 1] == '\r') --n;
  if (n > linecap) tooLong();
  n_ = n;
  ++lineno_;
  return true;
}

void RecordReader::tooLong() const {
  char what[64];
  std::snprintf(what, sizeof what, "starts a line longer than %zu characters", linecap);
  inputError(name_, lineno_ + 1, line_, linecap, what);
}

ReadStatus RecordReader::readText(char* var, int32_t len) {
  if (!nextLine()) return ReadStatus::End;
  size_t k = n_ < size_t(len) ? n_ : size_t(len);
  std::memcpy(var, line_, k);
  std::memset(var + k, ' ', size_t(len) - k);
  return ReadStatus::Ok;
}

// Converts the value line_[start..end) into the target t, or reports why it cannot.
void RecordReader::store(const FreeTarget& t, size_t start, size_t end) {
  char* s = line_ + start;
  size_t n = end - start;
  ValueFault fault;
  switch (t.kind) {
    case FreeTarget::Kind::Int:
      fault = parseInt(s, n, static_cast<int32_t*>(t.dest));
      break;
    case FreeTarget::Kind::Real4:
      fault = parseReal(s, n, static_cast<float*>(t.dest));
      break;
    default:
      fault = parseReal(s, n, static_cast<double*>(t.dest));
      if (fault == ValueFault::None && t.bound > 0 && !(std::fabs(*static_cast<double*>(t.dest)) <= t.bound)) {
        char what[48];
        std::snprintf(what, sizeof what, "is larger than %g in magnitude", t.bound);
        inputError(name_, lineno_, s, n, what);
      }
      break;
  }
  switch (fault) {
    case ValueFault::None:
      return;
    case ValueFault::NotInteger:
      inputError(name_, lineno_, s, n, notInteger);
    case ValueFault::NotNumber:
      inputError(name_, lineno_, s, n, notNumber);
    case ValueFault::NotFinite:
      inputError(name_, lineno_, s, n, "is not a finite number");
    case ValueFault::OutOfRange:
      inputError(name_, lineno_, s, n, "is out of range");
  }
}

ReadStatus RecordReader::readFree(std::initializer_list<FreeTarget> targets) {
  return readFree(targets.begin(), static_cast<int32_t>(targets.size()));
}

ReadStatus RecordReader::readFree(const FreeTarget* targets, int32_t n) {
  if (!nextLine()) return ReadStatus::End;
  const FreeTarget* t = targets;
  const FreeTarget* last = targets + n;
  size_t p = 0;
  bool separated = true;  // no value since the last comma or the start of the read
  while (t != last) {
    while (p < n_ && isBlank(line_[p])) ++p;
    if (p == n_) {
      if (!nextLine()) return ReadStatus::End;
      p = 0;
      continue;
    }
    char c = line_[p];
    if (c == '/') return ReadStatus::Ok;
    if (c == ',') {
      if (separated) inputError(name_, lineno_, "", 0, t->kind == FreeTarget::Kind::Int ? notInteger : notNumber);
      separated = true;
      ++p;
      continue;
    }
    size_t q = p;
    while (q < n_ && !isBlank(line_[q]) && line_[q] != ',' && line_[q] != '/') ++q;
    store(*t++, p, q);
    p = q;
    separated = false;
  }
  return ReadStatus::Ok;
}

void RecordReader::failAtEnd() const { endOfFile(name_, lineno_); }

}  // namespace tarno
