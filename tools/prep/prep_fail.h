// How tarno-prep gives up: one message on standard error, then a non-zero exit.
// Status 1 refuses the request or its data, status 2 reports a file that failed.
#pragma once

#include <string>

namespace tarno::prep {

constexpr int exitRefused = 1;    // bad option, bad value in the series, counts out of range
constexpr int exitFileError = 2;  // an input that cannot be read, an output that exists or cannot be written

// Writes "tarno-prep: MESSAGE" to standard error and ends the process with status.
[[noreturn]] void fail(int status, const std::string& message);

// Writes "tarno-prep: note: MESSAGE" to standard error and carries on.
void note(const std::string& message);

}  // namespace tarno::prep
