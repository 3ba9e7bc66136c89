// A model of the input records: lines as getline gives them, free-layout
// values split and checked by the rules, converted by the C library.
#include "input_model.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tarno::fuzz {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

const char* const notInteger = "is not an integer";
const char* const notNumber = "is not a number";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Whether w, without a sign, spells a NaN or an infinity: nan, nan(...), inf
// or infinity in any case.
bool nonFiniteWord(std::string_view w) {
  if (!w.empty() && (w[0] == '+' || w[0] == '-')) w.remove_prefix(1);
  std::string l;
  for (char c : w) l += lower(c);
  return l == "nan" || l == "inf" || l == "infinity" || (l.size() >= 5 && l.compare(0, 4, "nan(") == 0 && l.back() == ')');
}

// Converts word w into v; nullptr, or why the word is refused.
const char* convert(std::string_view w, ModelValue& v) {
  std::string c(w);
  char* end = nullptr;
  errno = 0;
  if (v.kind == ModelValue::Kind::Int) {
    size_t i = (!c.empty() && (c[0] == '+' || c[0] == '-')) ? 1 : 0;
    // An empty word or a lone sign stops here; the digit loop would pass over it and strtoll would
    // give 0 without an error.
    if (i == c.size()) return notInteger;
    for (size_t k = i; k < c.size(); ++k)
      if (!isDigit(c[k])) return notInteger;
    long long x = std::strtoll(c.c_str(), &end, 10);
    // Both tests are needed: 2147483648 leaves errno at 0 but exceeds INT32_MAX, while a value
    // beyond long long is clamped and sets errno.
    if (errno != 0 || x < INT32_MIN || x > INT32_MAX) return "is out of range";
    v.ival = x;
    return nullptr;
  }
  // The form is checked first because strtod and strtof also take hexadecimal, nan and inf.
  if (!decimalForm(w)) return nonFiniteWord(w) ? "is not a finite number" : notNumber;
  for (char& ch : c)
    if (ch == 'D' || ch == 'd') ch = 'E';
  bool finite;
  if (v.kind == ModelValue::Kind::Real4) {
    v.r4 = std::strtof(c.c_str(), &end);
    // Overflow shows as an infinity; errno is not consulted, so a value that underflows towards
    // zero is accepted.
    finite = std::isfinite(v.r4);
  } else {
    v.r8 = std::strtod(c.c_str(), &end);
    finite = std::isfinite(v.r8);
    // A magnitude equal to the bound passes, and an infinity is left to the range message below.
    if (finite && v.bound > 0 && std::fabs(v.r8) > v.bound) return v.beyond;
  }
  return finite ? nullptr : "is out of range";
}

}  // namespace

bool decimalForm(std::string_view w) {
  size_t i = 0, digits = 0;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
  for (; i < w.size() && isDigit(w[i]); ++i) ++digits;
  if (i < w.size() && w[i] == '.')
    for (++i; i < w.size() && isDigit(w[i]); ++i) ++digits;
  // Digits on either side of the point will do: "5." and ".5" go on, "." and "+E5" fail.
  if (digits == 0) return false;
  if (i == w.size()) return true;
  if (w[i] != 'E' && w[i] != 'e' && w[i] != 'D' && w[i] != 'd') return false;
  ++i;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
  size_t first = i;
  while (i < w.size() && isDigit(w[i])) ++i;
  return i > first && i == w.size();
}

// The stored lines are views into text, so its bytes must outlive the model. A final newline adds
// no empty line: "a\n" gives one line, "a\n\nb" three.
InputModel::InputModel(std::string_view text) {
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view l = text.substr(0, nl);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    lines_.push_back(l);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

Got InputModel::readText(std::string_view* line) {
  if (next_ == lines_.size()) return Got::End;
  *line = lines_[next_++];
  return Got::Ok;
}

Got InputModel::readFree(ModelValue* values, int n) {
  std::string_view l;
  if (readText(&l) == Got::End) return Got::End;
  size_t p = 0;
  bool separated = true;  // a comma now would stand for an empty value
  for (int k = 0; k < n;) {
    while (p < l.size() && isBlank(l[p])) ++p;
    if (p == l.size()) {
      // A read runs on over as many lines as it needs. separated keeps its state, so a comma
      // opening the new line is an error if the last line ended in one.
      if (readText(&l) == Got::End) return Got::End;
      p = 0;
      continue;
    }
    // The remaining values keep the set flag the caller gave them, and the rest of the line is
    // dropped, as the next read takes a new line.
    if (l[p] == '/') return Got::Ok;
    if (l[p] == ',') {
      // In "1,,2" the first comma clears the way after 1, and the second finds separated true and
      // is refused with an empty word.
      if (separated) {
        word_ = {};
        reason_ = values[k].kind == ModelValue::Kind::Int ? notInteger : notNumber;
        return Got::Error;
      }
      separated = true;
      ++p;
      continue;
    }
    size_t q = p;
    while (q < l.size() && !isBlank(l[q]) && l[q] != ',' && l[q] != '/') ++q;
    word_ = l.substr(p, q - p);
    reason_ = convert(word_, values[k]);
    if (reason_) return Got::Error;
    values[k++].set = true;
    p = q;
    separated = false;
  }
  return Got::Ok;
}

}  // namespace tarno::fuzz
