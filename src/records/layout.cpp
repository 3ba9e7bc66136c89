// Parser of field layouts: turns the layout text into the fixed descriptor
// list that the record writer interprets.
#include "records/layout.h"

#include <cstdio>
#include <cstdlib>

namespace tarno {

namespace {

constexpr int maxnumber = 9999;  // repeat counts, widths and skips
constexpr int maxdigits = 100;   // decimals of F, significant digits of G

// The state of one parse: the layout text, the position in it, and the list being built.
struct Parser {
  const char* text;
  int pos;
  Layout::Desc* desc;
  int* ndesc;
  char* lit;
  int* nlit;
  int* revert;

  [[noreturn]] void fault(const char* what) const {
    std::fprintf(stderr, "tarno: malformed layout %s: %s at column %d\n", text, what, pos + 1);
    std::abort();
  }
  void skipBlanks() {
    while (text[pos] == ' ') ++pos;
  }
  char upper() const {
    char c = text[pos];
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  bool digit() const { return text[pos] >= '0' && text[pos] <= '9'; }
  // Reads an unsigned decimal number at the position, between lo and hi.
  int number(int lo, int hi) {
    if (!digit()) fault("number expected");
    long v = 0;
    while (digit()) {
      v = v * 10 + (text[pos++] - '0');
      if (v > hi) fault("number too large");
    }
    if (v < lo) fault("number too small");
    return int(v);
  }
  int add(Layout::Op op, int rep, int w, int d, int link) {
    if (*ndesc == Layout::maxdesc) fault("too many descriptors");
    desc[*ndesc] = Layout::Desc{op, int16_t(rep), int16_t(w), int16_t(d), int16_t(link)};
    return (*ndesc)++;
  }
  // A quoted literal; the quote character written twice stands for itself.
  void literal() {
    char quote = text[pos++];
    int start = *nlit;
    for (;;) {
      char c = text[pos];
      if (c == '\0') fault("unterminated literal");
      ++pos;
      if (c == quote) {
        if (text[pos] != quote) break;
        ++pos;
      }
      if (*nlit == Layout::maxlit) fault("literals too long");
      lit[(*nlit)++] = c;
    }
    add(Layout::Op::Text, 1, *nlit - start, 0, start);
  }
  // A data descriptor with its repeat count; the letter is at the position.
  void data(int rep) {
    char c = upper();
    ++pos;
    if (c == 'A') {
      add(Layout::Op::A, rep, digit() ? number(1, maxnumber) : -1, 0, 0);
    } else if (c == 'I') {
      add(Layout::Op::I, rep, number(1, maxnumber), 0, 0);
    } else {
      int w = number(1, maxnumber);
      if (text[pos] != '.') fault("'.' expected");
      ++pos;
      int d = number(c == 'G' ? 1 : 0, maxdigits);
      add(c == 'F' ? Layout::Op::F : Layout::Op::G, rep, w, d, 0);
    }
  }
  void group(int rep, int depth) {
    if (depth > Layout::maxdepth) fault("groups nested too deeply");
    ++pos;  // '('
    int open = add(Layout::Op::Open, rep, 0, 0, 0);
    list(depth);
    if (text[pos] != ')') fault("')' expected");
    ++pos;
    int close = add(Layout::Op::Close, rep, 0, 0, open);
    desc[open].link = int16_t(close);
    if (depth == 1) *revert = open;
  }
  // One descriptor inside a list at group depth depth (0 for the layout itself).
  void item(int depth) {
    skipBlanks();
    char c = upper();
    if (c == '"' || c == '\'') return literal();
    if (c == '/') {
      ++pos;
      add(Layout::Op::Slash, 1, 0, 0, 0);
      return;
    }
    int rep = 1;
    if (digit()) {
      rep = number(1, maxnumber);
      c = upper();
      if (c == 'X') {
        ++pos;
        add(Layout::Op::Skip, 1, rep, 0, 0);
        return;
      }
    }
    if (c == '(') return group(rep, depth + 1);
    if (c == 'A' || c == 'I' || c == 'F' || c == 'G') return data(rep);
    fault("descriptor expected");
  }
  void list(int depth) {
    for (;;) {
      item(depth);
      skipBlanks();
      if (text[pos] != ',') return;
      ++pos;
    }
  }
};

bool isData(Layout::Op op) {
  return op == Layout::Op::A || op == Layout::Op::I || op == Layout::Op::F || op == Layout::Op::G;
}

}  // namespace

Layout::Layout(const char* text) {
  int n = 0;
  while (n < maxsource && text[n] != '\0') {
    src_[n] = text[n];
    ++n;
  }
  src_[n] = '\0';

  Parser p{text, 0, desc_, &ndesc_, lit_, &nlit_, &revert_};
  p.skipBlanks();
  if (text[p.pos] != '(') p.fault("'(' expected");
  ++p.pos;
  p.list(0);
  if (text[p.pos] != ')') p.fault("')' expected");
  ++p.pos;
  p.skipBlanks();
  if (text[p.pos] != '\0') p.fault("text after the closing parenthesis");

  for (int i = revert_; i < ndesc_; ++i)
    if (isData(desc_[i].op)) revertData_ = true;
}

int GroupWalk::step(const Layout& layout, int i) {
  const Layout::Desc& d = layout.at(i);
  if (d.op == Layout::Op::Open) {
    stack_[depth_++] = Level{i, d.rep};
    return i + 1;
  }
  if (--stack_[depth_ - 1].left > 0) return stack_[depth_ - 1].open + 1;
  --depth_;
  return i + 1;
}

}  // namespace tarno
