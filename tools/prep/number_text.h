// Numbers as text: the strict reading of one decimal value from a series file,
// and the shortest writing of a double that reads back to the same double.
#pragma once

#include <string>
#include <string_view>

namespace tarno::prep {

enum class NumberStatus { Ok, NotNumber, NotFinite, OutOfRange };

// Reads text (surrounding blanks already removed) as one decimal number:
// [sign] digits [. digits] [e|E [sign] digits], at least one digit before the
// exponent. NaN and infinity spellings give NotFinite, a magnitude beyond the
// largest double gives OutOfRange, anything else that is not of that form
// gives NotNumber. On Ok, value holds the nearest double.
NumberStatus readDecimal(std::string_view text, double& value);

// The text of a NumberStatus other than Ok, as it ends an error message:
// "is not a number", "is not a finite number", "is out of range".
const char* numberProblem(NumberStatus status);

// The shortest decimal text that reads back to exactly v (v finite).
std::string shortestText(double v);

// text as it is shown inside quotes in a message: cut to 40 characters,
// every byte that is not printable ASCII shown as '?'.
std::string shownText(std::string_view text);

}  // namespace tarno::prep
