// The file layer's names and reports: a blank-padded name field turned into a
// path, and the console messages that stop a run on a file failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarno {

// A file name taken from a blank-padded field: the field without its trailing
// blanks and tabs, NUL-terminated in a fixed buffer.
struct FileName {
  static constexpr int cap = 1024;
  char path[cap] = {};
  int error = 0;  // 0, or the errno value why the field is no usable path (too long, a NUL byte)

  void set(const char* field, int32_t len);
};

// Each report below writes one free-layout console record and ends the run
// with exitFileError. Names and offending text are shown with every
// non-printable byte as '?'. When the console has failed (a full device, a
// closed pipe), the record goes to standard error as well.

// " File error: WHAT NAME: REASON", REASON for instance strerror(errno).
[[noreturn]] void fileError(const char* what, const FileName& name, const char* reason);
// " File error: result file NAME already exists; it is left untouched"
[[noreturn]] void fileExists(const FileName& name);
// " File error: the FIRST and the SECOND are both named NAME", FIRST and
// SECOND what the two files are (for instance "report file").
[[noreturn]] void sameName(const char* first, const char* second, const FileName& name);
// " Input error in file NAME, line L: "TEXT" WHAT", TEXT cut to 40 characters.
[[noreturn]] void inputError(const FileName& name, long line, const char* text, size_t n, const char* what);
// " End-of-file error in file NAME after line L"
[[noreturn]] void endOfFile(const FileName& name, long line);

// " File error: cannot cut result file NAME back to its last finished
// network: REASON", written as the reports above are; the run is not ended.
void cutFailed(const FileName& name, const char* reason);

}  // namespace tarno
