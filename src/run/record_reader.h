// Input records from the control file or the data file: whole text lines and
// free-layout values. A carriage return before a line end is not part of the line.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace tarno {

// Where one free-layout value goes, and as which type it is read.
struct FreeTarget {
  enum class Kind : uint8_t { Int, Real4, Real8 };
  Kind kind;
  void* dest;
  FreeTarget(int32_t* p);
  FreeTarget(float* p);
  FreeTarget(double* p);
};

enum class ReadStatus { Ok, End };

class RecordReader {
 public:
  RecordReader();
  // Opens an existing file; the name is a blank-padded field of len characters.
  // A missing or unreadable file writes a message naming it and ends the run
  // with exitFileError.
  void open(const char* name, int32_t len);
  void close();

  // Reads the next record into var: its first len characters, blank-filled.
  ReadStatus readText(char* var, int32_t len);
  // Reads values in free layout, starting at the next record. A value that
  // cannot be read as its type, or a real that is not finite, writes an input
  // error naming the file and the line and ends the run with exitFileError.
  // End means the file ended before every value was read.
  ReadStatus readFree(std::initializer_list<FreeTarget> targets);

  // The file layer's end-of-file report naming the file; ends the run with exitFileError.
  [[noreturn]] void failAtEnd() const;
};

}  // namespace tarno
