// Reference editing of numeric fields from printf's %d, %f and %e: the rules
// of the record notation applied to printf's correctly rounded digits.
#include "reference_edit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarno::fuzz {

namespace {

std::string format(const char* fmt, int prec, double x) {
  int n = std::snprintf(nullptr, 0, fmt, prec, x);
  std::string s(size_t(n), '\0');
  std::snprintf(s.data(), s.size() + 1, fmt, prec, x);
  return s;
}

std::string stars(int w) { return std::string(size_t(w), '*'); }

// s right-justified in w columns, or w asterisks when it is longer.
std::string justify(int w, const std::string& s) {
  if (int(s.size()) > w) return stars(w);
  return std::string(size_t(w) - s.size(), ' ') + s;
}

// "NaN", "Inf" or "-Inf" in w columns; empty for a finite x.
std::string nonFinite(int w, double x) {
  if (std::isnan(x)) return justify(w, "NaN");
  if (std::isinf(x)) return justify(w, x < 0 ? "-Inf" : "Inf");
  return {};
}

// The fixed form with d decimals: "-" for a negative value (-0.0 has none),
// the integer digits, the point, the decimals. A lone 0 before the point is
// dropped when only that makes the field fit; an empty string when it does not fit.
std::string fixedBody(int w, int d, double x) {
  std::string s = format("%.*f", d, std::fabs(x));
  if (d == 0) s += ".";
  std::string body = (x < 0 ? "-" : "") + s;
  if (int(body.size()) > w && s.compare(0, 2, "0.") == 0) body.erase(x < 0 ? 1 : 0, 1);
  if (int(body.size()) > w) return {};
  return body;
}

// |x| (finite, nonzero) rounded to n significant digits: the digits and the
// count k of digits before the point in fixed notation (value = 0.digits * 10^k).
void significant(double x, int n, std::string& digits, int& k) {
  std::string s = format("%.*e", n - 1, std::fabs(x));
  size_t e = s.find('e');
  digits.clear();
  for (size_t i = 0; i < e; ++i)
    if (s[i] != '.') digits += s[i];
  k = std::atoi(s.c_str() + e + 1) + 1;
}

std::string exponent(int e, int ndig) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%0*d", e < 0 ? '-' : '+', ndig, std::abs(e));
  return buf;
}

}  // namespace

std::string refI(int w, int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", v);
  return justify(w, buf);
}

std::string refF(int w, int d, double x) {
  if (!std::isfinite(x)) return nonFinite(w, x);
  std::string body = fixedBody(w, d, x);
  return body.empty() ? stars(w) : justify(w, body);
}

std::string refG(int w, int d, double x) {
  if (!std::isfinite(x)) return nonFinite(w, x);
  std::string digits;
  int k = 1;  // zero is shown in the fixed form with d - 1 decimals
  if (x != 0) significant(x, d, digits, k);
  if (x == 0 || (k >= 0 && k <= d)) {
    if (w < 4) return stars(w);
    std::string body = fixedBody(w - 4, d - k, x);
    return body.empty() ? stars(w) : justify(w - 4, body) + "    ";
  }
  std::string tail = "." + digits + (k >= -99 && k <= 99 ? "E" + exponent(k, 2) : exponent(k, 3));
  std::string sign = x < 0 ? "-" : "";
  if (int(sign.size() + 1 + tail.size()) <= w) return justify(w, sign + "0" + tail);
  return justify(w, sign + tail);
}

std::string refFreeReal(double x) {
  if (!std::isfinite(x)) return nonFinite(24, x);
  if (x != 0) {
    std::string digits;
    int k;
    significant(x, 15, digits, k);
    if (k >= 0 && k <= 15) return justify(19, fixedBody(19, 15 - k, x)) + "     ";
  }
  std::string s = format("%.*e", 15, std::fabs(x));
  size_t e = s.find('e');
  return justify(24, (x < 0 ? "-" : "") + s.substr(0, e) + "E" + exponent(std::atoi(s.c_str() + e + 1), 3));
}

}  // namespace tarno::fuzz
