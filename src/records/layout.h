// Field layouts in the notation (2X,I8,3(1X,G14.6)): parsed once into a fixed
// list of descriptors, then interpreted against a list of items on output.
#pragma once

#include <cstdint>
#include <cstring>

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

  // a NUL-terminated text; its length is strlen(s)
  Item(const char* s) : kind(Kind::Text), text(s), len(int32_t(std::strlen(s))), ival(0), rval(0.0) {}
  // a character field of declared length n
  Item(const char* s, int32_t n) : kind(Kind::Text), text(s), len(n), ival(0), rval(0.0) {}
  Item() : Item(int32_t(0)) {}  // a placeholder in an array of items filled later
  Item(int32_t v) : kind(Kind::Int), text(nullptr), len(0), ival(v), rval(0.0) {}
  Item(double v) : kind(Kind::Real), text(nullptr), len(0), ival(0), rval(v) {}
};

// A parsed field layout. Construct once (for instance as a function-local
// static) from the text of the layout, parentheses included; a malformed
// layout is a programming fault and aborts with a message.
//
// Grammar (blanks between descriptors are ignored, commas separate them):
//   layout = "(" list ")" ; list = desc { "," desc }
//   desc   = "text" | 'text' | nX | / | [r]Aw | [r]A | [r]Iw | [r]Fw.d | [r]Gw.d | [r](list)
// A quote inside a literal is written twice.
class Layout {
 public:
  explicit Layout(const char* text);

  // One descriptor of the parsed list. Groups are bracketed by an Open and a
  // Close entry that point at each other.
  enum class Op : uint8_t { Text, Skip, Slash, A, I, F, G, Open, Close };
  struct Desc {
    Op op;
    int16_t rep;   // repeat count of a data descriptor or a group (1 when none)
    int16_t w;     // field width; Skip: columns; Text: length; A without width: -1
    int16_t d;     // decimals (F) or significant digits (G)
    int16_t link;  // Text: offset in the literal store; Open/Close: index of the partner
  };

  static constexpr int maxdesc = 64;   // descriptors of one layout
  static constexpr int maxlit = 256;   // characters of all literals of one layout
  static constexpr int maxdepth = 8;   // nesting depth of groups
  static constexpr int maxsource = 96; // characters of the layout text kept for messages

  int count() const { return ndesc_; }
  const Desc& at(int i) const { return desc_[i]; }
  const char* literal(const Desc& t) const { return lit_ + t.link; }
  // Where output resumes when items remain at the final parenthesis: the Open
  // of the last top-level group, or 0 when there is no group.
  int reversion() const { return revert_; }
  // Whether the part of the layout from the reversion point holds a data descriptor.
  bool reversionHasData() const { return revertData_; }
  // The layout text (cut to maxsource characters) for messages about programming faults.
  const char* source() const { return src_; }

 private:
  Desc desc_[maxdesc];
  char lit_[maxlit];
  char src_[maxsource + 1];
  int ndesc_ = 0;
  int nlit_ = 0;
  int revert_ = 0;
  bool revertData_ = false;
};

// The groups of a layout as its interpreters walk them, the writer and the
// scanner alike: an Open starts a group with its repeat count, a Close runs
// the group again while passes are left and leaves it after the last.
class GroupWalk {
 public:
  // The index of the descriptor to interpret after the Open or Close at i.
  int step(const Layout& layout, int i);

 private:
  struct Level {
    int open;  // index of the group's Open
    int left;  // passes still to run, this one included
  } stack_[Layout::maxdepth];
  int depth_ = 0;
};

}  // namespace tarno
