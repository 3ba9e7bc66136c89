// The CSV files of collect, each whole or absent: written where no reader
// sees them, synced, then linked under their names, never over another file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tarno::study {

// A set of new files written together. Each is made in its own folder without
// a name (or, where the file system cannot, under a hidden temporary name
// that this process removes at any exit and at SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and SIGPIPE), so that a reader never sees one cut short: after any
// failure, signal or kill, each requested name is either absent or a whole file.
class WholeFiles {
 public:
  WholeFiles() = default;
  WholeFiles(const WholeFiles&) = delete;
  WholeFiles& operator=(const WholeFiles&) = delete;
  ~WholeFiles();

  // Takes path into the set and returns the stream to write its whole text
  // to; nullptr with why (naming path) when something has that name already
  // or its folder cannot hold a new file. Call it for every name before
  // writing to any.
  FILE* add(const std::string& path, std::string& why);

  // Flushes and syncs every file, then links each under its name with the
  // exclusive-create rule. On a failure (a write error, a name taken
  // meanwhile) the files linked by this call are removed again, why names the
  // file and false is returned: then none of the names has been made.
  // The signals above wait until it returns.
  bool publish(std::string& why);

 private:
  struct File {
    std::string path;
    FILE* f = nullptr;
    int fd = -1;
    std::string temporary;  // empty for a file without a name
  };
  std::vector<File> files_;
};

}  // namespace tarno::study
