// Free-layout input values: one value's text checked and converted to a
// 4-byte integer, a 4-byte real or an 8-byte real.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarno {

// Why a value's text was refused; None when it was converted.
enum class ValueFault { None, NotInteger, NotNumber, NotFinite, OutOfRange };

// An integer: an optional sign and decimal digits, within the 4-byte range.
ValueFault parseInt(const char* s, size_t n, int32_t* v);

// A real: optional sign, digits with or without a decimal point (at least one
// digit), an optional exponent of E, e, D or d, an optional sign and digits.
// The text is converted straight to the target type, one correct rounding.
// A value beyond the type's range is refused; one that underflows becomes a
// denormal or a zero of its sign. NaN and infinity texts are not finite numbers.
// The text is modified during the call (a D exponent letter) and restored.
ValueFault parseReal(char* s, size_t n, float* v);
ValueFault parseReal(char* s, size_t n, double* v);

}  // namespace tarno
