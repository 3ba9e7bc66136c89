// Numeric editing of one field: integers (Iw), fixed-point reals (Fw.d),
// reals by magnitude (Gw.d) and the 24-column real of free-layout output.
#pragma once

#include <cstdint>

namespace tarno {

// Each routine writes exactly w characters to out (no NUL). Values are rounded
// once, from their exact binary value, to the nearest decimal of the digits
// shown; a field that cannot hold the result is w asterisks. A NaN or an
// infinity is "NaN", "Inf" or "-Inf" right-justified (asterisks if w < its length).

// Iw: the decimal digits right-justified, "-" before a negative value.
void editI(char* out, int w, int32_t v);

// Fw.d: [sign][integer digits]"."[d decimals] right-justified. A negative
// value whose shown digits are all zero keeps its "-"; -0.0 has none. The "0"
// before the point is dropped when only that makes the field fit.
void editF(char* out, int w, int d, double x);

// Gw.d: d significant digits; fixed form F(w-4).(d-k) and 4 blanks when the
// rounded magnitude N has k integer digits with 0.1 <= N < 10^d, else the
// exponent form [sign][0].ddd E+xx (sign and three digits without the E when
// the exponent needs three). Zero is F(w-4).(d-1) and 4 blanks.
void editG(char* out, int w, int d, double x);

// Width of a free-layout 8-byte real.
constexpr int freerealw = 24;

// The free-layout 8-byte real in 24 columns: fixed form F19.(15-k) and 5 blanks
// under the G rule with 15 digits, otherwise (zero included) the exponent form
// [sign]d.ddddddddddddddd E[sign]xxx with 16 significant digits.
void editFreeReal(char* out, double x);

}  // namespace tarno
