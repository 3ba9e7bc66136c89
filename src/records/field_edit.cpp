// Numeric editing of one field. Every rounding is one correctly rounded
// conversion of the exact binary value (std::to_chars with a precision).
#include "records/field_edit.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarno {

namespace {

// Fills a field of w columns that cannot hold its value.
void stars(char* out, int w) { std::memset(out, '*', size_t(w)); }

// Writes the n characters s right-justified in w columns, or w asterisks when n > w.
void place(char* out, int w, const char* s, int n) {
  if (n > w) return stars(out, w);
  std::memset(out, ' ', size_t(w - n));
  std::memcpy(out + (w - n), s, size_t(n));
}

// Shows a NaN or an infinity in w columns and returns true; returns false for a finite x.
bool editNonFinite(char* out, int w, double x) {
  if (std::isfinite(x)) return false;
  const char* s = std::isnan(x) ? "NaN" : (x < 0 ? "-Inf" : "Inf");
  place(out, w, s, int(std::strlen(s)));
  return true;
}

[[noreturn]] void conversionFault() {
  std::fprintf(stderr, "tarno: numeric conversion buffer too small\n");
  std::abort();
}

// Rounds ax (finite, > 0) to n significant digits, n <= 101. Stores the digits
// in dig[0..n) and returns k with the rounded value = 0.dig * 10^k, so that k
// counts the digits before the point in fixed notation (k <= 0 below 0.1).
int roundDigits(double ax, int n, char* dig) {
  char buf[128];
  auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, n - 1);
  if (r.ec != std::errc()) conversionFault();
  // buf holds d[.ddd]e[sign]xx
  const char* p = buf;
  int m = 0;
  while (*p != 'e') {
    if (*p != '.') dig[m++] = *p;
    ++p;
  }
  int e = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, e);
  return e + 1;
}

// Writes the fixed form [sign][integer digits]"."[decimals] right-justified in
// fw columns, followed by tail blanks; w = fw + tail asterisks if it does not
// fit. The digits are dig[0..n), of which the first k (k >= 0) stand before the
// point; when there is none, or only a single 0, that 0 is written only if the
// field has room for it.
void fixedForm(char* out, int fw, int tail, bool neg, const char* dig, int n, int k) {
  bool optionalZero = (k == 0) || (k == 1 && dig[0] == '0');
  int len = int(neg) + (k == 0 ? 1 : k) + 1 + (n - k);
  bool zero = true;
  if (len > fw && optionalZero) {
    zero = false;
    --len;
  }
  if (len > fw) return stars(out, fw + tail);
  char* p = out;
  std::memset(p, ' ', size_t(fw - len));
  p += fw - len;
  if (neg) *p++ = '-';
  if (zero) {
    if (k == 0) {
      *p++ = '0';
    } else {
      std::memcpy(p, dig, size_t(k));
      p += k;
    }
  }
  *p++ = '.';
  std::memcpy(p, dig + k, size_t(n - k));
  p += n - k;
  std::memset(p, ' ', size_t(tail));
}

// Appends the exponent e with its sign and at least ndig digits to p; returns the new end.
char* putExponent(char* p, int e, int ndig) {
  *p++ = e < 0 ? '-' : '+';
  char buf[8];
  auto r = std::to_chars(buf, buf + sizeof buf, e < 0 ? -e : e);
  int n = int(r.ptr - buf);
  for (int i = n; i < ndig; ++i) *p++ = '0';
  std::memcpy(p, buf, size_t(n));
  return p + n;
}

}  // namespace

void editI(char* out, int w, int32_t v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  place(out, w, buf, int(r.ptr - buf));
}

void editF(char* out, int w, int d, double x) {
  if (editNonFinite(out, w, x)) return;
  // Room for 309 integer digits, the point and up to 100 decimals.
  char buf[448];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed, d);
  if (r.ec != std::errc()) conversionFault();
  int n = 0, k = 0;
  for (const char* p = buf; p != r.ptr; ++p) {
    if (*p == '.')
      k = n;
    else
      buf[n++] = *p;
  }
  if (d == 0) k = n;
  fixedForm(out, w, 0, x < 0, buf, n, k);
}

void editG(char* out, int w, int d, double x) {
  if (editNonFinite(out, w, x)) return;
  char dig[128];
  if (x == 0) {
    // F(w-4).(d-1) of zero: a single 0 before the point.
    std::memset(dig, '0', size_t(d));
    if (w < 4) return stars(out, w);
    return fixedForm(out, w - 4, 4, false, dig, d, 1);
  }
  bool neg = x < 0;
  int k = roundDigits(std::fabs(x), d, dig);
  if (k >= 0 && k <= d) {
    if (w < 4) return stars(out, w);
    return fixedForm(out, w - 4, 4, neg, dig, d, k);
  }
  // Exponent form: [sign][0].digits then E+xx, or +xxx without the E.
  char buf[160];
  char* p = buf;
  if (neg) *p++ = '-';
  bool zero = int(neg) + 1 + 1 + d + 4 <= w;
  if (zero) *p++ = '0';
  *p++ = '.';
  std::memcpy(p, dig, size_t(d));
  p += d;
  if (k >= -99 && k <= 99) {
    *p++ = 'E';
    p = putExponent(p, k, 2);
  } else {
    p = putExponent(p, k, 3);
  }
  place(out, w, buf, int(p - buf));
}

void editFreeReal(char* out, double x) {
  if (editNonFinite(out, freerealw, x)) return;
  char dig[128];
  bool neg = x < 0;
  int e = 0;
  if (x == 0) {
    std::memset(dig, '0', 16);
  } else {
    int k = roundDigits(std::fabs(x), 15, dig);
    if (k >= 0 && k <= 15) return fixedForm(out, 19, 5, neg, dig, 15, k);
    e = roundDigits(std::fabs(x), 16, dig) - 1;
  }
  // Exponent form with one digit before the point and three exponent digits.
  char buf[32];
  char* p = buf;
  if (neg) *p++ = '-';
  *p++ = dig[0];
  *p++ = '.';
  std::memcpy(p, dig + 1, 15);
  p += 15;
  *p++ = 'E';
  p = putExponent(p, e, 3);
  place(out, freerealw, buf, int(p - buf));
}

}  // namespace tarno
