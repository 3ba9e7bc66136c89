// A library preloaded into tarno (LD_PRELOAD) by the fault-injection test: it
// fails the k-th call of one kind on a result file, with an errno or a short count.
//
// Set in the environment of the run:
//   TARNO_FAULT_FILES   the result files, as the run opens them, separated by ':'
//   TARNO_FAULT_CALL    the kind of call: write, fwrite, fflush, fclose, close, open or fstat
//   TARNO_FAULT_AT      k, counting from 1, the calls of that kind on those files
//   TARNO_FAULT_ERRNO   the errno of the failure; 0 for a short count (write and
//                       fwrite: half of the bytes are written and their count returned)
//   TARNO_FAULT_COUNTS  when set, the file that receives, at a normal exit, how
//                       many calls of each kind the run made on those files
// Without TARNO_FAULT_CALL every call goes through and is only counted.
//
// open is counted when its path is one of the files; write, close, fstat and
// fdopen when their descriptor came from such an open; fwrite, fflush and fclose
// when their stream came from such an fdopen. The C library's streams write
// and close their descriptors through calls of its own that no preload can
// catch, so a stream made on a result file is made here, with fopencookie,
// and writes and closes through write and close: a failing write(2) reaches
// the program as the stream's failure, as it would from the kernel. Such a
// stream has a buffer of 4096 bytes, a file system block, and writes a short
// count's rest again, as the library's file streams do. Only the thread that
// writes the result files calls these on them; the tables are not locked.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Kind { kWrite, kFwrite, kFflush, kFclose, kClose, kOpen, kFstat, nkinds };
constexpr const char* kindNames[nkinds] = {"write", "fwrite", "fflush", "fclose", "close", "open", "fstat"};

constexpr int maxfd = 1024;
constexpr int maxstreams = 16;
constexpr size_t streambuf = 4096;

struct Real {
  int (*open)(const char*, int, ...);
  ssize_t (*write)(int, const void*, size_t);
  int (*close)(int);
  int (*fstat)(int, struct stat*);
  FILE* (*fdopen)(int, const char*);
  size_t (*fwrite)(const void*, size_t, size_t, FILE*);
  int (*fflush)(FILE*);
  int (*fclose)(FILE*);
} real;

// A result-file stream made here: its descriptor and its buffer.
struct Stream {
  FILE* f = nullptr;
  int fd = -1;
  char* buf = nullptr;
};

bool tracked[maxfd];
Stream streams[maxstreams];
long counts[nkinds];
int faultKind = -1;
long faultAt = 0;
int faultErrno = 0;
char files[4096];  // the names, each ended by a NUL byte, an empty one last

template <typename F>
void resolve(F*& fn, const char* name) {
  fn = reinterpret_cast<F*>(dlsym(RTLD_NEXT, name));
  if (fn == nullptr) {
    std::fprintf(stderr, "fault preload: no %s\n", name);
    _exit(125);
  }
}

__attribute__((constructor)) void setUp() {
  resolve(real.open, "open");
  resolve(real.write, "write");
  resolve(real.close, "close");
  resolve(real.fstat, "fstat");
  resolve(real.fdopen, "fdopen");
  resolve(real.fwrite, "fwrite");
  resolve(real.fflush, "fflush");
  resolve(real.fclose, "fclose");
  if (const char* list = std::getenv("TARNO_FAULT_FILES")) {
    size_t n = std::strlen(list);
    if (n + 2 > sizeof files) n = sizeof files - 2;
    std::memcpy(files, list, n);
    for (size_t i = 0; i < n; ++i)
      if (files[i] == ':') files[i] = '\0';
  }
  if (const char* call = std::getenv("TARNO_FAULT_CALL")) {
    for (int k = 0; k < nkinds; ++k)
      if (std::strcmp(call, kindNames[k]) == 0) faultKind = k;
    const char* at = std::getenv("TARNO_FAULT_AT");
    const char* err = std::getenv("TARNO_FAULT_ERRNO");
    faultAt = at ? std::atol(at) : 0;
    faultErrno = err ? std::atoi(err) : 0;
    if (faultKind < 0 || faultAt < 1) {
      std::fprintf(stderr, "fault preload: bad TARNO_FAULT_CALL or TARNO_FAULT_AT\n");
      _exit(125);
    }
  }
}

__attribute__((destructor)) void tellCounts() {
  const char* path = std::getenv("TARNO_FAULT_COUNTS");
  if (path == nullptr) return;
  char text[256];
  int n = 0;
  for (int k = 0; k < nkinds; ++k) n += std::snprintf(text + n, sizeof text - size_t(n), "%s %ld\n", kindNames[k], counts[k]);
  const int fd = real.open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (real.write(fd, text, size_t(n)) != n) std::fprintf(stderr, "fault preload: cannot write %s\n", path);
  real.close(fd);
}

bool isResultName(const char* path) {
  for (const char* p = files; *p != '\0'; p += std::strlen(p) + 1)
    if (std::strcmp(p, path) == 0) return true;
  return false;
}

bool isTracked(int fd) { return fd >= 0 && fd < maxfd && tracked[fd]; }

Stream* streamOf(FILE* f) {
  if (f == nullptr) return nullptr;
  for (Stream& s : streams)
    if (s.f == f) return &s;
  return nullptr;
}

// Counts one call of kind k on a result file; true when it is the one to fail.
bool strikes(Kind k) { return ++counts[k] == faultAt && k == faultKind; }

ssize_t countedWrite(int fd, const void* data, size_t n) {
  if (!strikes(kWrite)) return real.write(fd, data, n);
  if (faultErrno != 0 || n < 2) {
    errno = faultErrno != 0 ? faultErrno : EIO;
    return -1;
  }
  return real.write(fd, data, n / 2);
}

// The real close always runs: the descriptor is gone even when close fails.
int countedClose(int fd) {
  tracked[fd] = false;
  const bool fails = strikes(kClose);
  const int got = real.close(fd);
  if (!fails) return got;
  errno = faultErrno != 0 ? faultErrno : EIO;
  return -1;
}

// The cookie stream's write: the whole buffer, a short count's rest again.
ssize_t cookieWrite(void* cookie, const char* data, size_t n) {
  const int fd = static_cast<Stream*>(cookie)->fd;
  size_t done = 0;
  while (done < n) {
    const ssize_t got = countedWrite(fd, data + done, n - done);
    if (got < 0) return done > 0 ? ssize_t(done) : -1;
    done += size_t(got);
  }
  return ssize_t(done);
}

int cookieClose(void* cookie) {
  Stream* s = static_cast<Stream*>(cookie);
  const int got = countedClose(s->fd);
  std::free(s->buf);
  *s = Stream{};
  return got;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = mode_t(va_arg(ap, int));
    va_end(ap);
  }
  if (!isResultName(path)) return real.open(path, flags, mode);
  if (strikes(kOpen)) {
    errno = faultErrno != 0 ? faultErrno : EACCES;
    return -1;
  }
  const int fd = real.open(path, flags, mode);
  if (fd >= 0 && fd < maxfd) tracked[fd] = true;
  return fd;
}

ssize_t write(int fd, const void* data, size_t n) {
  return isTracked(fd) ? countedWrite(fd, data, n) : real.write(fd, data, n);
}

int close(int fd) { return isTracked(fd) ? countedClose(fd) : real.close(fd); }

int fstat(int fd, struct stat* st) {
  if (!isTracked(fd) || !strikes(kFstat)) return real.fstat(fd, st);
  errno = faultErrno != 0 ? faultErrno : EIO;
  return -1;
}

FILE* fdopen(int fd, const char* mode) {
  if (!isTracked(fd)) return real.fdopen(fd, mode);
  Stream* s = nullptr;
  for (Stream& t : streams)
    if (t.f == nullptr && s == nullptr) s = &t;
  if (s == nullptr) {
    errno = EMFILE;
    return nullptr;
  }
  s->fd = fd;
  s->buf = static_cast<char*>(std::malloc(streambuf));
  cookie_io_functions_t io{};
  io.write = cookieWrite;
  io.close = cookieClose;
  FILE* f = fopencookie(s, mode, io);
  if (f == nullptr || s->buf == nullptr || setvbuf(f, s->buf, _IOFBF, streambuf) != 0) {
    std::fprintf(stderr, "fault preload: cannot make a stream\n");
    _exit(125);
  }
  s->f = f;
  return f;
}

size_t fwrite(const void* data, size_t size, size_t n, FILE* f) {
  if (streamOf(f) == nullptr || !strikes(kFwrite)) return real.fwrite(data, size, n, f);
  if (faultErrno != 0 || n < 2) {
    errno = faultErrno != 0 ? faultErrno : EIO;
    return 0;
  }
  return real.fwrite(data, size, n / 2, f);
}

int fflush(FILE* f) {
  if (streamOf(f) == nullptr || !strikes(kFflush)) return real.fflush(f);
  errno = faultErrno != 0 ? faultErrno : EIO;
  return EOF;
}

// The real fclose always runs: the stream is gone even when fclose fails.
int fclose(FILE* f) {
  if (streamOf(f) == nullptr) return real.fclose(f);
  const bool fails = strikes(kFclose);
  const int got = real.fclose(f);
  if (!fails) return got;
  errno = faultErrno != 0 ? faultErrno : EIO;
  return EOF;
}

}  // extern "C"
