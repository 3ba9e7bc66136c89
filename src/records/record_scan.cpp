// Reading a record back under its layout: the descriptor list walked as the
// writer walks it, and the edited forms of numeric fields turned into values.
#include "records/record_scan.h"

#include <cmath>
#include <cstring>

#include "records/free_value.h"

namespace tarno {

namespace {

// Whether the columns [col, col + w) of line[0..n) are blank (absent columns count as blanks).
bool blankColumns(const char* line, size_t n, size_t col, size_t w) {
  for (size_t c = col; c < col + w && c < n; ++c)
    if (line[c] != ' ') return false;
  return true;
}

// Whether the columns [col, col + w) hold the literal s, absent columns read as blanks.
bool literalAt(const char* line, size_t n, size_t col, const char* s, size_t w) {
  for (size_t k = 0; k < w; ++k) {
    const char c = col + k < n ? line[col + k] : ' ';
    if (c != s[k]) return false;
  }
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Groups are walked as the writer walks them (GroupWalk); every data
// descriptor takes its columns, since the scan stands for a record written
// with an item for each of them.
int32_t scanRecord(const Layout& layout, const char* line, size_t n, ScannedField* fields, int32_t cap) {
  GroupWalk groups;
  int32_t nfield = 0;
  size_t col = 0;
  int i = 0;
  int r = 0;
  while (i < layout.count()) {
    const Layout::Desc& d = layout.at(i);
    switch (d.op) {
      case Layout::Op::Open:
      case Layout::Op::Close:
        i = groups.step(layout, i);
        break;
      case Layout::Op::Text:
        if (!literalAt(line, n, col, layout.literal(d), size_t(d.w))) return -1;
        col += size_t(d.w);
        ++i;
        break;
      case Layout::Op::Skip:
        if (!blankColumns(line, n, col, size_t(d.w))) return -1;
        col += size_t(d.w);
        ++i;
        break;
      case Layout::Op::Slash:
        return -1;
      default: {
        if (d.w < 0 || nfield == cap) return -1;
        ScannedField& f = fields[nfield++];
        f.op = d.op;
        f.width = d.w;
        f.text = line + (col < n ? col : n);
        f.len = col >= n ? 0 : int32_t(n - col < size_t(d.w) ? n - col : size_t(d.w));
        col += size_t(d.w);
        if (++r == d.rep) {
          r = 0;
          ++i;
        }
        break;
      }
    }
  }
  if (col < n && !blankColumns(line, n, col, n - col)) return -1;
  return nfield;
}

// The mantissa and exponent are copied into a buffer with an 'E' before an
// exponent sign that follows the mantissa directly, then converted by the
// free-layout reader of reals.
EditedKind readEdited(const char* s, size_t n, double* v) {
  size_t a = 0;
  while (a < n && s[a] == ' ') ++a;
  while (n > a && s[n - 1] == ' ') --n;
  if (a == n) return EditedKind::Blank;
  const char* p = s + a;
  const size_t len = n - a;
  size_t stars = 0;
  while (stars < len && p[stars] == '*') ++stars;
  if (stars == len) return EditedKind::Overflow;
  auto spells = [&](const char* word) { return len == std::strlen(word) && std::memcmp(p, word, len) == 0; };
  if (spells("NaN")) {
    *v = std::nan("");
    return EditedKind::NotANumber;
  }
  if (spells("Inf")) {
    *v = HUGE_VAL;
    return EditedKind::PlusInfinity;
  }
  if (spells("-Inf")) {
    *v = -HUGE_VAL;
    return EditedKind::MinusInfinity;
  }

  char buf[64];
  if (len + 1 >= sizeof buf) return EditedKind::Malformed;
  size_t k = 0;
  size_t i = 0;
  if (p[i] == '+' || p[i] == '-') buf[k++] = p[i++];
  size_t digits = 0;
  for (; i < len && isDigit(p[i]); ++i, ++digits) buf[k++] = p[i];
  if (i < len && p[i] == '.') {
    buf[k++] = p[i++];
    for (; i < len && isDigit(p[i]); ++i, ++digits) buf[k++] = p[i];
  }
  if (digits == 0) return EditedKind::Malformed;
  if (i < len && (p[i] == '+' || p[i] == '-')) buf[k++] = 'E';
  for (; i < len; ++i) buf[k++] = p[i];
  double x;
  if (parseReal(buf, k, &x) != ValueFault::None) return EditedKind::Malformed;
  *v = x;
  return EditedKind::Number;
}

}  // namespace tarno
