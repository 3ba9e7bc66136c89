// Numbers as text: the strict reading of one decimal value from a series file,
// and the shortest writing of a double that reads back to the same double.
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tarno::prep {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Lower-case copy of an ASCII text, for comparing with the NaN and infinity words.
std::string lowered(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// True when text, after an optional sign, spells NaN or infinity the way the
// C library would read it ("nan", "nan(...)", "inf", "infinity"), in any case.
bool isNonFiniteWord(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  const std::string s = lowered(text);
  return s == "inf" || s == "infinity" || s == "nan" || (s.rfind("nan(", 0) == 0 && s.back() == ')');
}

// True when text has the form [sign] digits [. digits] [e|E [sign] digits]
// with at least one digit in the mantissa.
bool isDecimalForm(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && isDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && isDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t expdigits = 0;
    while (i < n && isDigit(text[i])) ++i, ++expdigits;
    if (expdigits == 0) return false;
  }
  return i == n;
}

}  // namespace

NumberStatus readDecimal(std::string_view text, double& value) {
  if (isNonFiniteWord(text)) return NumberStatus::NotFinite;
  if (!isDecimalForm(text)) return NumberStatus::NotNumber;
  const std::string s(text);
  const double v = std::strtod(s.c_str(), nullptr);
  if (!std::isfinite(v)) return NumberStatus::OutOfRange;
  value = v;
  return NumberStatus::Ok;
}

const char* numberProblem(NumberStatus status) {
  switch (status) {
    case NumberStatus::NotFinite: return "is not a finite number";
    case NumberStatus::OutOfRange: return "is out of range";
    default: return "is not a number";
  }
}

std::string shortestText(double v) {
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, result.ptr);
}

std::string shownText(std::string_view text) {
  std::string s(text.substr(0, 40));
  for (char& c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7e) c = '?';
  }
  return s;
}

}  // namespace tarno::prep
