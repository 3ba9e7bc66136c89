// Reading the control file: its 32 lines, descriptive lines and value lines
// alternating, into the run's settings.
#pragma once

#include <cstdint>

#include "state/run_state.h"

namespace tarno {

// Reads the control file called name (a blank-padded field of len characters)
// into s, line by line in the fixed order, with the two console prompts, and
// applies the rule that lesw = 1 turns the scaling off (iscale = 0).
// A missing file, a value that cannot be read or an end of the file before
// line 32 stops the run through the file layer.
void RDCTL(const char* name, int32_t len, RunSettings& s);

}  // namespace tarno
