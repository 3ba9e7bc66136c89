// Reference editing of numeric fields for the layout fuzz target, from the C
// library's printf conversions, which round the exact binary value.
#pragma once

#include <cstdint>
#include <string>

namespace tarno::fuzz {

std::string refI(int w, int32_t v);            // Iw
std::string refF(int w, int d, double x);      // Fw.d
std::string refG(int w, int d, double x);      // Gw.d
std::string refFreeReal(double x);             // the 24-column free-layout real

}  // namespace tarno::fuzz
