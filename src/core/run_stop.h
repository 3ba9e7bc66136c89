// The one exit of a run: flushes the console and closes every open file.
// A complete run ends with status 0; every stop ends with a non-zero status.
#pragma once

namespace tarno {

constexpr int exitOk = 0;          // the run went through to its end
constexpr int exitStop = 1;        // an orderly stop: usage, a count out of range, early end of data, a weight-count guard
constexpr int exitFileError = 2;   // the file layer stopped the run: a file that cannot be opened, created or read

// Ends the process with the given status after stdio has flushed and closed
// every stream. Kept alone in its own file so that a harness can replace it.
[[noreturn]] void endRun(int status);

}  // namespace tarno
