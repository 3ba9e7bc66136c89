// Checks and converts the text of one free-layout input value; the conversion
// of reals is std::from_chars into the target type.
#include "records/free_value.h"

#include <charconv>

namespace tarno {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Whether s[0..n) spells a NaN or an infinity, ignoring case: "nan",
// "nan(...)", "inf" or "infinity".
bool spellsNonFinite(const char* s, size_t n) {
  auto is = [&](const char* word, size_t len) {
    if (n < len) return false;
    for (size_t i = 0; i < len; ++i)
      if (lower(s[i]) != word[i]) return false;
    return true;
  };
  if (is("nan", 3)) return n == 3 || (s[3] == '(' && s[n - 1] == ')');
  return (n == 3 && is("inf", 3)) || (n == 8 && is("infinity", 8));
}

// The shape of a real's text, found by scanning it.
struct RealText {
  size_t start;   // first character after a '+' sign
  size_t letter;  // position of the exponent letter, or n
  int magnitude;  // decimal position of the leading nonzero digit plus the exponent, saturated
  bool valid;
};

RealText scanReal(const char* s, size_t n) {
  RealText t{0, n, 0, false};
  size_t i = 0;
  if (n > 0 && (s[0] == '+' || s[0] == '-')) i = 1;
  if (i == 1 && s[0] == '+') t.start = 1;
  long lead = 0;       // digits before the point, leading zeros not counted
  long zeros = 0;      // zeros after the point before the first nonzero digit
  bool nonzero = false;
  size_t digits = 0;
  for (; i < n && isDigit(s[i]); ++i, ++digits) {
    if (s[i] != '0') nonzero = true;
    if (nonzero && lead < 100000) ++lead;
  }
  if (i < n && s[i] == '.') {
    for (++i; i < n && isDigit(s[i]); ++i, ++digits) {
      if (s[i] != '0') nonzero = true;
      if (!nonzero && zeros < 100000) ++zeros;
    }
  }
  if (digits == 0) return t;
  long exponent = 0;
  if (i < n && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    t.letter = i++;
    bool negexp = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negexp = s[i++] == '-';
    size_t first = i;
    for (; i < n && isDigit(s[i]); ++i)
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    if (i == first) return t;
    if (negexp) exponent = -exponent;
  }
  t.valid = i == n;
  t.magnitude = int((lead > 0 ? lead : -zeros) + exponent);
  return t;
}

template <typename T>
ValueFault convertReal(char* s, size_t n, T* v) {
  RealText t = scanReal(s, n);
  if (!t.valid) {
    size_t sign = (n > 0 && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    return spellsNonFinite(s + sign, n - sign) ? ValueFault::NotFinite : ValueFault::NotNumber;
  }
  char letter = t.letter < n ? s[t.letter] : 'e';
  if (t.letter < n) s[t.letter] = 'e';
  T x;
  auto r = std::from_chars(s + t.start, s + n, x);
  if (t.letter < n) s[t.letter] = letter;
  if (r.ec == std::errc::result_out_of_range) {
    // The correctly rounded value is an infinity (too large) or a zero (too small).
    if (t.magnitude > 0) return ValueFault::OutOfRange;
    x = s[0] == '-' ? -T(0) : T(0);
  } else if (r.ec != std::errc() || r.ptr != s + n) {
    return ValueFault::NotNumber;
  }
  *v = x;
  return ValueFault::None;
}

}  // namespace

ValueFault parseInt(const char* s, size_t n, int32_t* v) {
  size_t i = 0;
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == n) return ValueFault::NotInteger;
  int64_t x = 0;
  bool large = false;
  for (; i < n; ++i) {
    if (!isDigit(s[i])) return ValueFault::NotInteger;
    if (!large) x = x * 10 + (s[i] - '0');
    if (x > int64_t(INT32_MAX) + 1) large = true;
  }
  if (large || x > int64_t(INT32_MAX) + int64_t(neg)) return ValueFault::OutOfRange;
  *v = int32_t(neg ? -x : x);
  return ValueFault::None;
}

ValueFault parseReal(char* s, size_t n, float* v) { return convertReal(s, n, v); }
ValueFault parseReal(char* s, size_t n, double* v) { return convertReal(s, n, v); }

}  // namespace tarno
