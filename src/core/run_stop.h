// The one exit of a run: the normal end closes every stream; a stop cuts the
// result files back to their last finished step and ends the process at once.
#pragma once

namespace tarno {

constexpr int exitOk = 0;          // the run went through to its end
constexpr int exitStop = 1;        // an orderly stop: usage, a count out of range, early end of data, a weight-count guard
constexpr int exitFileError = 2;   // the file layer stopped the run: a file that cannot be opened, created or read

// Ends the process with the given status. At the normal end (exitOk, every
// thread of the run joined), and at a stop before any result file exists (no
// stop hook set: the companion tools' stops too), stdio flushes and closes
// every stream and the process exits. A stop after that may come while other
// threads are still fitting networks: the stop hook runs (the result files
// cut back to their last finished step), standard output is flushed, and the
// process ends at once, without exit-time cleanup (no stdio buffer of a
// result file goes out, no library is torn down under a running thread). A
// second thread that stops meanwhile waits for the first to end the process.
// Kept alone in its own file so that a harness can replace it.
[[noreturn]] void endRun(int status);

// Sets the step that endRun takes before a stop ends the process (nullptr:
// none). Set by the record layer once it has created a result file.
void setStopHook(void (*hook)());

}  // namespace tarno
