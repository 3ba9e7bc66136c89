// Support shared by the fuzz targets: the run's one exit turned into an
// exception, the console kept in memory, the input put into a scratch file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarno::fuzz {

// Thrown by endRun in place of ending the process; status is the exit status.
struct RunEnded {
  int status;
};

// Called once from LLVMFuzzerInitialize: the console goes to a buffer in
// memory and a scratch folder is made (removed when the process ends).
void setUp();

// Empties the console buffer.
void clearConsole();
// What the console received since clearConsole, cut at the buffer's capacity.
std::string_view consoleText();
// The last record of the console text, without its line end.
std::string_view lastRecord();

// Writes the bytes to the file leaf in the scratch folder, replacing it, and
// returns its name as a field of namelen characters, blank-padded.
const char* scratchFile(const char* leaf, const uint8_t* data, size_t size);
// The path of the file leaf in the scratch folder, NUL-terminated.
const char* scratchPath(const char* leaf);

// The file layer's console records (line end included) for a file at path:
// an input error at line L on word (shown cut to 40 characters, every
// non-printable byte as '?') and an end of the file after line L.
std::string inputErrorRecord(std::string_view path, long line, std::string_view word, const char* reason);
std::string endOfFileRecord(std::string_view path, long line);

// Reports a broken expectation and aborts, which the fuzzer records as a crash.
void expect(bool ok, const char* what);

}  // namespace tarno::fuzz
