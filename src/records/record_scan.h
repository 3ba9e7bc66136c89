// Reading a written record back under the field layout that wrote it: the
// literal texts are checked and the text of each data field is handed out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/layout.h"

namespace tarno {

// The characters of one data field (A, I, F or G) of a scanned record.
struct ScannedField {
  Layout::Op op;
  const char* text;  // into the scanned line; columns beyond the line's end are absent
  int32_t len;       // characters of the field present in the line (at most its width)
  int32_t width;     // the field's width under the layout
};

// Matches line[0..n) against layout as the writer lays the record out: nX
// skips n columns, a literal must stand in its columns exactly, and each data
// descriptor (repeats and groups expanded) takes its width and fills the next
// entry of fields. The layout must give every data field a width and hold no
// slash. Columns after the line's end count as blanks, so a record whose
// trailing blanks were removed still matches. Returns the number of fields
// filled, or -1 when a literal does not match, when characters follow the
// layout's last column, or when more than cap fields would be filled.
int32_t scanRecord(const Layout& layout, const char* line, size_t n, ScannedField* fields, int32_t cap);

// How the text of an edited numeric field reads back.
enum class EditedKind { Number, NotANumber, PlusInfinity, MinusInfinity, Overflow, Blank, Malformed };

// Reads the text of one field written by editI, editF or editG: blanks around
// it are ignored; "NaN", "Inf" and "-Inf" are the non-finite values; a field
// of asterisks is Overflow (a value too wide for the field). A number is an
// optional sign, digits with an optional point, and an optional exponent of E
// or, as Gw.d writes a three-digit exponent, a sign and digits straight after
// the mantissa ("0.100000-119" is 0.1e-119). *v receives the value of a
// Number (correctly rounded) and of the infinities and NaN; it is left alone
// otherwise.
EditedKind readEdited(const char* s, size_t n, double* v);

}  // namespace tarno
