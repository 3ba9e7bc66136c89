// The file layer's names and reports. Messages are assembled in a fixed buffer
// and written as one free-layout console record.
#include "records/file_layer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/run_stop.h"
#include "records/record_writer.h"

namespace tarno {

namespace {

constexpr size_t textshown = 40;   // characters of an offending value shown in a message
constexpr size_t nameshown = 256;  // characters of a file name shown; a longer one ends in "..."

// A message under construction.
struct Message {
  char buf[RecordWriter::reccap - 1];  // room for the record's leading blank
  size_t n = 0;

  // Appends n bytes, each non-printable one as '?'.
  void shown(const char* s, size_t len) {
    for (size_t i = 0; i < len && n < sizeof buf; ++i) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      buf[n++] = (c < 0x20 || c >= 0x7f) ? '?' : char(c);
    }
  }
  void add(const char* s) { shown(s, std::strlen(s)); }
  void add(const FileName& name) {
    size_t len = std::strlen(name.path);
    shown(name.path, len < nameshown ? len : nameshown);
    if (len > nameshown) add("...");
  }
  void add(long v) {
    char t[24];
    std::snprintf(t, sizeof t, "%ld", v);
    add(t);
  }
  // The record on the console, and on standard error too when the console
  // has failed.
  void say() {
    RecordWriter& con = RecordWriter::console();
    con.writeFree({Item(buf, int32_t(n))});
    if (!con.streamFailed()) return;
    char line[sizeof buf + 2];
    line[0] = ' ';
    std::memcpy(line + 1, buf, n);
    line[n + 1] = '\n';
    for (size_t done = 0; done < n + 2;) {
      const ssize_t k = write(2, line + done, n + 2 - done);
      if (k <= 0) break;
      done += size_t(k);
    }
  }
  [[noreturn]] void stop() {
    say();
    endRun(exitFileError);
  }
};

}  // namespace

void FileName::set(const char* field, int32_t len) {
  int32_t n = len < 0 ? 0 : len;
  while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\t')) --n;
  error = 0;
  if (n >= cap) {
    error = ENAMETOOLONG;
    n = cap - 1;
  } else if (std::memchr(field, '\0', size_t(n)) != nullptr) {
    error = EINVAL;
  }
  std::memcpy(path, field, size_t(n));
  path[n] = '\0';
  // A NUL byte inside the field would cut the path short; it is shown as '?'.
  for (int32_t i = 0; i < n; ++i)
    if (path[i] == '\0') path[i] = '\1';
}

void fileError(const char* what, const FileName& name, const char* reason) {
  Message m;
  m.add(" File error: ");
  m.add(what);
  m.add(" ");
  m.add(name);
  m.add(": ");
  m.add(reason);
  m.stop();
}

void fileExists(const FileName& name) {
  Message m;
  m.add(" File error: result file ");
  m.add(name);
  m.add(" already exists; it is left untouched");
  m.stop();
}

void sameName(const char* first, const char* second, const FileName& name) {
  Message m;
  m.add(" File error: the ");
  m.add(first);
  m.add(" and the ");
  m.add(second);
  m.add(" are both named ");
  m.add(name);
  m.stop();
}

void inputError(const FileName& name, long line, const char* text, size_t n, const char* what) {
  Message m;
  m.add(" Input error in file ");
  m.add(name);
  m.add(", line ");
  m.add(line);
  m.add(": \"");
  m.shown(text, n < textshown ? n : textshown);
  m.add("\" ");
  m.add(what);
  m.stop();
}

void cutFailed(const FileName& name, const char* reason) {
  Message m;
  m.add(" File error: cannot cut result file ");
  m.add(name);
  m.add(" back to its last finished network: ");
  m.add(reason);
  m.say();
}

void endOfFile(const FileName& name, long line) {
  Message m;
  m.add(" End-of-file error in file ");
  m.add(name);
  m.add(" after line ");
  m.add(line);
  m.stop();
}

}  // namespace tarno
