// Reports made from a series that tarno-prep --denoise reduced the noise of:
// how they are recognised, and what may be reported from them.
#pragma once

#include <string>

namespace tarno::summary {

// Whether a run's title ends with tarno-prep's list of transforms, such as
// " [log nr2 std]", and the list holds nr2 (the two passes of --denoise).
bool fromDenoisedSeries(const std::string& title);

// What a run from a denoised series may be used for: a sentence without its
// end ("from this run."), starting in lower case.
extern const char denoisedUse[];

}  // namespace tarno::summary
