// Standard input, output and error open before the run opens any file, so
// that no file of the run is given descriptor 0, 1 or 2 by accident.
#pragma once

namespace tarno {

// Opens /dev/null on every one of the descriptors 0, 1 and 2 that is closed
// (standard output closed: the console goes nowhere, and no result file ever
// receives it). Without /dev/null the run ends at once with exitFileError.
void openStandardStreams();

}  // namespace tarno
