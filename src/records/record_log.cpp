// The log of a thread's writers: entries packed one after another in one
// buffer, replayed through the writers that stand for the original ones.
#include "records/record_log.h"

#include <cstring>

#include "records/record_writer.h"

namespace tarno {

void RecordLog::clear() { bytes_.clear(); }

void RecordLog::add(Kind kind, int32_t ch, const char* bytes, int32_t n) {
  const size_t at = bytes_.size();
  bytes_.resize(at + 6 + size_t(n));
  bytes_[at] = static_cast<char>(kind);
  bytes_[at + 1] = static_cast<char>(ch);
  std::memcpy(&bytes_[at + 2], &n, 4);
  if (n > 0) std::memcpy(&bytes_[at + 6], bytes, size_t(n));
}

void RecordLog::replay(RecordWriter* const* ws, int32_t nws) const {
  size_t at = 0;
  while (at < bytes_.size()) {
    const Kind kind = static_cast<Kind>(bytes_[at]);
    const int32_t ch = static_cast<unsigned char>(bytes_[at + 1]);
    int32_t n = 0;
    std::memcpy(&n, &bytes_[at + 2], 4);
    const char* p = bytes_.data() + at + 6;
    if (ch < nws) {
      RecordWriter& w = *ws[ch];
      if (kind == Kind::record) w.writeRecord(p, n);
      if (kind == Kind::flush) w.flush();
      if (kind == Kind::append) w.append(p, n);
      if (kind == Kind::close) w.close();
    }
    at += 6 + size_t(n);
  }
}

}  // namespace tarno
