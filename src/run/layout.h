// Field layouts in the notation (2X,I8,3(1X,G14.6)): parsed once into a fixed
// list of descriptors, then interpreted against a list of items on output.
#pragma once

#include <cstdint>

namespace tarno {

// One value that reaches a record: a character string of a declared length,
// a 4-byte integer, or a real. A 4-byte real is passed as the double of the
// rounded float (double(float(x))), whose exact value is the float's.
struct Item {
  enum class Kind : uint8_t { Text, Int, Real };
  Kind kind;
  const char* text;  // Text: the characters (not NUL-terminated when len is given)
  int32_t len;       // Text: the declared length
  int32_t ival;      // Int
  double rval;       // Real

  Item(const char* s);             // a NUL-terminated text; its length is strlen(s)
  Item(const char* s, int32_t n);  // a character field of declared length n
  Item(int32_t v);
  Item(double v);
};

// A parsed field layout. Construct once (for instance as a function-local
// static) from the text of the layout, parentheses included; a malformed
// layout is a programming fault and aborts with a message.
class Layout {
 public:
  explicit Layout(const char* text);
  // ... fixed-capacity descriptor list (implementation detail)
};

}  // namespace tarno
