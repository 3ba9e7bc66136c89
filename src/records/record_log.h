// What a thread's record writers did, kept in memory in order: records, flushes,
// reopens for appending and closes, done later, in the same order, by other writers.
#pragma once

#include <cstdint>
#include <vector>

namespace tarno {

class RecordWriter;

class RecordLog {
 public:
  enum class Kind : uint8_t { record, flush, append, close };

  // Forgets every entry; the storage is kept for the next use.
  void clear();
  // One entry of writer channel ch: a record's bytes with its line end, or
  // the name field of an append, or nothing for a flush or a close.
  void add(Kind kind, int32_t ch, const char* bytes, int32_t n);
  // Does every entry in order through ws[ch] (ch = 0..nws-1): each record
  // is written with the writer's own error handling, each flush, append and
  // close done by the writer, so that a failure stops the run where the
  // original writers would have stopped it.
  void replay(RecordWriter* const* ws, int32_t nws) const;

 private:
  std::vector<char> bytes_;  // entries: kind, channel, length (4 bytes), the bytes
};

}  // namespace tarno
