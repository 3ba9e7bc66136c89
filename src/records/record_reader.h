// Input records from the control file or the data file: whole text lines and
// free-layout values. A carriage return before a line end is not part of the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "records/file_layer.h"

namespace tarno {

// Where one free-layout value goes, and as which type it is read.
struct FreeTarget {
  enum class Kind : uint8_t { Int, Real4, Real8 };
  Kind kind;
  void* dest;
  double bound = 0.0;  // an 8-byte real larger than this in magnitude is an input error; 0 for no bound
  FreeTarget() : kind(Kind::Real8), dest(nullptr) {}  // a placeholder in an array filled later
  FreeTarget(int32_t* p) : kind(Kind::Int), dest(p) {}
  FreeTarget(float* p) : kind(Kind::Real4), dest(p) {}
  FreeTarget(double* p) : kind(Kind::Real8), dest(p) {}
  FreeTarget(double* p, double limit) : kind(Kind::Real8), dest(p), bound(limit) {}
};

enum class ReadStatus { Ok, End };

class RecordReader {
 public:
  RecordReader();
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Opens an existing file; the name is a blank-padded field of len characters.
  // A missing or unreadable file, a folder, or anything else that is neither a
  // regular file nor a character device (a named pipe, a socket) writes a
  // message naming it and ends the run with exitFileError; the open itself
  // never waits for a writer.
  void open(const char* name, int32_t len);
  void close();

  // Reads the next record into var: its first len characters, blank-filled.
  ReadStatus readText(char* var, int32_t len);
  // Reads values in free layout, starting at the next record. A value that
  // cannot be read as its type, a real that is not finite, or one beyond its
  // target's bound, writes an input error naming the file and the line and
  // ends the run with exitFileError.
  // End means the file ended before every value was read.
  //
  // Values are separated by blanks or tabs, by a comma with optional blanks
  // around it, or by line ends; empty lines are skipped. A "/" ends the read
  // and leaves the remaining targets as they were. The rest of the last line
  // read is skipped; with no targets one record is skipped.
  ReadStatus readFree(std::initializer_list<FreeTarget> targets);
  // The same for the n targets of an array (a read whose length varies).
  ReadStatus readFree(const FreeTarget* targets, int32_t n);

  // The file layer's end-of-file report naming the file and the last line
  // read; ends the run with exitFileError.
  [[noreturn]] void failAtEnd() const;

  // The longest line a control or data file may hold; a longer one is an
  // input error. One line holds at most one observation and what follows it.
  static constexpr size_t linecap = 1048576;

 private:
  bool nextLine();
  [[noreturn]] void tooLong() const;
  void store(const FreeTarget& t, size_t start, size_t end);

  FILE* f_ = nullptr;
  char* line_ = nullptr;  // the current line, without its line end (linecap + 1 characters, allocated once)
  size_t n_ = 0;          // characters of the current line
  long lineno_ = 0;       // 1-based number of the current line; 0 before the first
  FileName name_;
};

}  // namespace tarno
