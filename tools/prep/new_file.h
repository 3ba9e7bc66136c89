// Output files of tarno-prep: created new or not at all; an existing file
// is never opened for writing, and a file that could not be finished is removed.
#pragma once

#include <string>

namespace tarno::prep {

// Creates path exclusively (it must not exist) and writes text to it. On any
// failure the message says why, a file this call created is removed, and
// false is returned; an existing file is left untouched.
bool writeNewFile(const std::string& path, const std::string& text, std::string& message);

// True when something (a file, a directory, a link, even a dangling one) has this name.
bool nameTaken(const std::string& path);

}  // namespace tarno::prep
