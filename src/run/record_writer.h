// Output records to the console or to one result file, under a field layout or
// in free layout; the file layer's exclusive create and reopen for appending.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "run/layout.h"

namespace tarno {

class RecordWriter {
 public:
  RecordWriter();                     // not attached to any destination
  explicit RecordWriter(FILE* sink);  // writes to an open stream (the console, or a test's buffer)

  static RecordWriter& console();     // standard output

  // File layer. The name is a blank-padded field of len characters; trailing
  // blanks are not part of the name. Each failure writes a message naming the
  // file to the console and ends the run with exitFileError.
  void create(const char* name, int32_t len);  // create new; an existing file, link or directory is never touched
  void append(const char* name, int32_t len);  // reopen an existing file, positioned after its last record
  void close();
  bool isOpen() const;

  // One output statement under a field layout; always begins a new record.
  void write(const Layout& layout, std::initializer_list<Item> items = {});
  // One free-layout output statement; with no items an empty line.
  void writeFree(std::initializer_list<Item> items = {});
  // One free-layout output statement of n 8-byte reals (a weight vector).
  void writeFree(const double* values, int32_t n);
};

}  // namespace tarno
