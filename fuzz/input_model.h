// A model of the input records for the reader fuzz targets, independent of the
// program's readers: whole-line and free-layout reads over a text in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarno::fuzz {

// Whether w is [sign] digits [. digits] [E, e, D or d [sign] digits] with at
// least one digit before the exponent.
bool decimalForm(std::string_view w);

// What a model read gives.
enum class Got { Ok, End, Error };

// One value of a free-layout read: its type, and what the read left in it.
struct ModelValue {
  enum class Kind { Int, Real4, Real8 } kind;
  double bound = 0;                  // Real8: a value larger in magnitude is refused; 0 for none
  const char* beyond = nullptr;      // the reason given for such a value
  bool set = false;  // false: the read ended (by a "/") before this value
  int64_t ival = 0;
  float r4 = 0;
  double r8 = 0;
};

class InputModel {
 public:
  explicit InputModel(std::string_view text);

  // The next line, without its line end and a carriage return before it.
  Got readText(std::string_view* line);
  // The values of a free-layout read starting at the next line.
  Got readFree(ModelValue* values, int n);
  // The 1-based number of the last line read (0 before the first).
  long line() const { return long(next_); }
  // After an Error: the offending word and why it was refused ("is not an
  // integer", "is not a number", "is not a finite number", "is out of range").
  std::string_view word() const { return word_; }
  const char* reason() const { return reason_; }

 private:
  std::vector<std::string_view> lines_;
  size_t next_ = 0;
  std::string_view word_;
  const char* reason_ = nullptr;
};

}  // namespace tarno::fuzz
