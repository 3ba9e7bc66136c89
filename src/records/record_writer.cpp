// Output records: the interpreter of field layouts, free-layout output with
// its 80-column lines, the result files' exclusive create and append, and the
// result set's boundaries: synced at every finished step, cut back to at a stop.
#include "records/record_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/run_stop.h"
#include "records/field_edit.h"

namespace tarno {

namespace {

constexpr int freeintw = 12;  // free-layout 4-byte integer: I12

[[noreturn]] void writerFault(const char* what, const char* layout) {
  std::fprintf(stderr, "tarno: record writer: %s%s%s\n", what, layout ? " in layout " : "", layout ? layout : "");
  std::abort();
}

}  // namespace

RecordWriter::RecordWriter() = default;

RecordWriter::RecordWriter(FILE* sink) : f_(sink) {}

RecordWriter::~RecordWriter() {
  if (owned_ && f_) std::fclose(f_);
  if (created_ >= 0) {
    leaveResults();
    ::close(created_);
  }
}

// The result set: the writers that hold a file they created, in the order of
// their creates. Changed by the thread that creates the files; read by the
// stop hook in whatever thread stops.
namespace {

RecordWriter* results[RecordWriter::maxresults];
int nresults = 0;

}  // namespace

void RecordWriter::joinResults() {
  for (int k = 0; k < nresults; ++k)
    if (results[k] == this) return;
  if (nresults == maxresults) writerFault("more result files than the result set holds", nullptr);
  results[nresults++] = this;
  setStopHook(&RecordWriter::cutResults);
}

void RecordWriter::leaveResults() {
  for (int k = 0; k < nresults; ++k) {
    if (results[k] != this) continue;
    for (int j = k + 1; j < nresults; ++j) results[j - 1] = results[j];
    --nresults;
    return;
  }
}

// Puts on disk the folder that holds the created file (its entry in it). A
// folder that cannot be opened for reading is left as it is; a failing sync
// is a write error of the file.
void RecordWriter::syncFolder() {
  char folder[FileName::cap];
  const char* slash = std::strrchr(name_.path, '/');
  if (slash == nullptr) {
    std::strcpy(folder, ".");
  } else {
    const size_t n = slash == name_.path ? 1 : size_t(slash - name_.path);
    std::memcpy(folder, name_.path, n);
    folder[n] = '\0';
  }
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const int synced = fsync(fd);
  const int e = errno;
  ::close(fd);
  if (synced != 0) fileError("cannot write result file", name_, std::strerror(e));
}

// All files synced first, the boundaries noted after: a sync that fails
// leaves every file's boundary at the step before.
void RecordWriter::settleResults() {
  off_t length[maxresults];
  for (int k = 0; k < nresults; ++k) {
    RecordWriter& w = *results[k];
    struct stat st;
    if (fstat(w.created_, &st) != 0) fileError("cannot write result file", w.name_, std::strerror(errno));
    length[k] = st.st_size;
    if ((length[k] != w.boundary_ || !w.dirSynced_) && fdatasync(w.created_) != 0)
      fileError("cannot write result file", w.name_, std::strerror(errno));
    if (!w.dirSynced_) w.syncFolder();
    w.dirSynced_ = true;
  }
  for (int k = 0; k < nresults; ++k) results[k]->boundary_ = length[k];
}

void RecordWriter::cutResults() {
  for (int k = 0; k < nresults; ++k) {
    RecordWriter& w = *results[k];
    struct stat st;
    if (fstat(w.created_, &st) != 0 || (st.st_size > w.boundary_ && ftruncate(w.created_, w.boundary_) != 0))
      cutFailed(w.name_, std::strerror(errno));
  }
}

// Standard output is made line-buffered before the first console record, so
// that the console's progress lines appear as they are written.
namespace {

// The calling thread's capture: its log, the writers of its channels and the
// console of its own.
struct Capture {
  RecordLog* log = nullptr;
  RecordWriter* const* ws = nullptr;
  int32_t nws = 0;
};
thread_local Capture capt;

}  // namespace

RecordWriter& RecordWriter::console() {
  if (capt.log) {
    thread_local RecordWriter own;
    return own;
  }
  static RecordWriter w((std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ), stdout));
  return w;
}

void RecordWriter::capture(RecordLog* log, RecordWriter* const* ws, int32_t nws) {
  capt.log = log;
  capt.ws = ws;
  capt.nws = nws;
}

int32_t RecordWriter::channel() const {
  if (this == &console()) return 0;
  for (int32_t k = 0; k < capt.nws; ++k) {
    if (capt.ws[k] == this) return k + 1;
  }
  writerFault("a writer outside the capture", nullptr);
}

void RecordWriter::writeRecord(const char* bytes, int32_t n) {
  if (n < 1 || n > reccap + 1) writerFault("record longer than its buffer", nullptr);
  requireOpen();
  std::memcpy(rec_, bytes, size_t(n - 1));
  col_ = n - 1;
  len_ = n - 1;
  endRecord();
}

bool RecordWriter::isOpen() const { return f_ != nullptr; }

bool RecordWriter::streamFailed() {
  if (capt.log || owned_ || !f_) return false;
  std::fflush(f_);
  return std::ferror(f_) != 0;
}

void RecordWriter::requireOpen() const {
  if (capt.log) return;
  if (!f_) writerFault("output to a writer that is not open", nullptr);
}

// Reserves the next w columns of the record (blanks over positions skipped
// since the last written character) and returns where they start. An empty
// field writes nothing, so it does not lengthen the record.
char* RecordWriter::field(int w) {
  if (col_ + w > reccap) writerFault("record longer than its buffer", nullptr);
  if (w == 0) return rec_ + col_;
  if (col_ > len_) std::memset(rec_ + len_, ' ', size_t(col_ - len_));
  char* p = rec_ + col_;
  col_ += w;
  len_ = col_;
  return p;
}

void RecordWriter::put(const char* s, int n) { std::memcpy(field(n), s, size_t(n)); }

// Writes the finished record with its line end and begins an empty one. A
// failing write to a result file ends the run with the file layer's report.
void RecordWriter::endRecord() {
  rec_[len_] = '\n';
  size_t n = size_t(len_) + 1;
  if (capt.log) {
    capt.log->add(RecordLog::Kind::record, channel(), rec_, static_cast<int32_t>(n));
    col_ = 0;
    len_ = 0;
    return;
  }
  errno = 0;
  if (std::fwrite(rec_, 1, n, f_) != n && owned_)
    fileError("cannot write result file", name_, std::strerror(errno ? errno : EIO));
  col_ = 0;
  len_ = 0;
}

// Edits one item under the data descriptor d.
void RecordWriter::edit(const Layout& layout, const Layout::Desc& d, const Item& item) {
  Item::Kind want = d.op == Layout::Op::A ? Item::Kind::Text : d.op == Layout::Op::I ? Item::Kind::Int : Item::Kind::Real;
  if (item.kind != want) writerFault("item of the wrong type for its descriptor", layout.source());
  switch (d.op) {
    case Layout::Op::A: {
      int w = d.w < 0 ? item.len : d.w;
      char* p = field(w);
      if (w > item.len) {
        std::memset(p, ' ', size_t(w - item.len));
        std::memcpy(p + (w - item.len), item.text, size_t(item.len));
      } else {
        std::memcpy(p, item.text, size_t(w));
      }
      break;
    }
    case Layout::Op::I:
      editI(field(d.w), d.w, item.ival);
      break;
    case Layout::Op::F:
      editF(field(d.w), d.w, d.d, item.rval);
      break;
    default:
      editG(field(d.w), d.w, d.d, item.rval);
      break;
  }
}

// Interprets the layout against the items. Data descriptors take the items in
// order; once they are used up, processing goes on to the next data
// descriptor or the end of the layout. Items left at the end of the layout
// begin a new record and resume at the reversion point with its repeat count.
void RecordWriter::write(const Layout& layout, std::initializer_list<Item> items) {
  write(layout, items.begin(), static_cast<int32_t>(items.size()));
}

void RecordWriter::write(const Layout& layout, const Item* items, int32_t n) {
  requireOpen();
  const Item* next = items;
  const Item* last = items + n;
  GroupWalk groups;
  int i = 0;  // descriptor being interpreted
  int r = 0;  // repetitions of descriptor i done
  col_ = 0;
  len_ = 0;
  for (;;) {
    if (i == layout.count()) {
      if (next == last) break;
      if (!layout.reversionHasData()) writerFault("items left that no descriptor takes", layout.source());
      endRecord();
      i = layout.reversion();
      continue;
    }
    const Layout::Desc& d = layout.at(i);
    switch (d.op) {
      case Layout::Op::Open:
      case Layout::Op::Close:
        i = groups.step(layout, i);
        break;
      case Layout::Op::Text:
        put(layout.literal(d), d.w);
        ++i;
        break;
      case Layout::Op::Skip:
        col_ += d.w;
        ++i;
        break;
      case Layout::Op::Slash:
        endRecord();
        ++i;
        break;
      default:
        if (next == last) {
          endRecord();
          return;
        }
        edit(layout, d, *next++);
        if (++r == d.rep) {
          r = 0;
          ++i;
        }
        break;
    }
  }
  endRecord();
}

// Free layout: a number is placed in its own width at the position, or starts
// a new line when the rest of the line cannot hold it. It never spends the
// record's leading blank; its own leading blanks separate it.
char* RecordWriter::freeField(int w) {
  if (col_ + w > freeline) endRecord();
  pending_ = false;
  return field(w);
}

// Free layout: a text item that the rest of the line cannot hold starts a new
// line; the record's leading blank is written before a text that is the
// line's first item. A text longer than a line stands, after the blank, on a
// line of its own.
void RecordWriter::freeText(const char* s, int n) {
  if (col_ > 0 && col_ + n > freeline) {
    endRecord();
    pending_ = true;
  }
  if (pending_) put(" ", 1);
  pending_ = false;
  put(s, n);
}

void RecordWriter::writeFree(std::initializer_list<Item> items) {
  requireOpen();
  col_ = 0;
  len_ = 0;
  pending_ = true;
  for (const Item& it : items) {
    switch (it.kind) {
      case Item::Kind::Text:
        freeText(it.text, it.len);
        break;
      case Item::Kind::Int:
        editI(freeField(freeintw), freeintw, it.ival);
        break;
      case Item::Kind::Real:
        editFreeReal(freeField(freerealw), it.rval);
        break;
    }
  }
  endRecord();
}

void RecordWriter::writeFree(const double* values, int32_t n) {
  requireOpen();
  col_ = 0;
  len_ = 0;
  pending_ = true;
  for (int32_t j = 0; j < n; ++j) editFreeReal(freeField(freerealw), values[j]);
  endRecord();
}

// Attaches the writer to the descriptor of a result file just opened.
void RecordWriter::startFile(int fd, const char* what) {
  f_ = fdopen(fd, "w");
  if (!f_) {
    int e = errno;
    ::close(fd);
    fileError(what, name_, std::strerror(e));
  }
  owned_ = true;
}

void RecordWriter::create(const char* name, int32_t len) {
  static const char* what = "cannot create result file";
  if (f_) writerFault("create on a writer that is open", nullptr);
  name_.set(name, len);
  if (name_.error) fileError(what, name_, std::strerror(name_.error));
  // O_EXCL with O_NOFOLLOW: an existing file, directory or symbolic link
  // (dangling or not) makes the call fail and is left as it is.
  int fd = ::open(name_.path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) fileExists(name_);
    fileError(what, name_, std::strerror(errno));
  }
  if (created_ >= 0) ::close(created_);
  created_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (created_ < 0) {
    int e = errno;
    ::close(fd);
    leaveResults();
    fileError(what, name_, std::strerror(e));
  }
  boundary_ = 0;
  dirSynced_ = false;
  joinResults();
  startFile(fd, what);
}

void RecordWriter::append(const char* name, int32_t len) {
  static const char* what = "cannot reopen result file";
  if (capt.log) {
    capt.log->add(RecordLog::Kind::append, channel(), name, len);
    return;
  }
  if (f_) writerFault("append on a writer that is open", nullptr);
  name_.set(name, len);
  if (name_.error) fileError(what, name_, std::strerror(name_.error));
  // Without O_CREAT a removed file is not made anew; O_NOFOLLOW refuses a
  // symbolic link put in its place, O_NONBLOCK keeps a FIFO from blocking the open.
  int fd = ::open(name_.path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fileError(what, name_, std::strerror(errno));
  // A failing fstat is reported as itself, not as a file of the wrong kind.
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    fileError(what, name_, std::strerror(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    fileError(what, name_, "not a regular file");
  }
  // The same device and inode as the file this writer created, if it created
  // one: nothing else is written to.
  struct stat mine;
  if (created_ >= 0 && fstat(created_, &mine) != 0) {
    const int e = errno;
    ::close(fd);
    fileError(what, name_, std::strerror(e));
  }
  if (created_ >= 0 && (mine.st_dev != st.st_dev || mine.st_ino != st.st_ino)) {
    ::close(fd);
    fileError(what, name_, "not the file this run created");
  }
  fcntl(fd, F_SETFL, O_APPEND);
  startFile(fd, what);
}

void RecordWriter::flush() {
  if (capt.log) {
    capt.log->add(RecordLog::Kind::flush, channel(), nullptr, 0);
    return;
  }
  if (!f_) return;
  errno = 0;
  if (std::fflush(f_) != 0 && owned_) fileError("cannot write result file", name_, std::strerror(errno ? errno : EIO));
}

void RecordWriter::close() {
  if (capt.log) {
    capt.log->add(RecordLog::Kind::close, channel(), nullptr, 0);
    return;
  }
  if (!f_) return;
  if (!owned_) {
    std::fflush(f_);
    return;
  }
  errno = 0;
  bool failed = std::ferror(f_) != 0;
  failed = (std::fclose(f_) != 0) || failed;
  f_ = nullptr;
  owned_ = false;
  if (failed) fileError("cannot write result file", name_, std::strerror(errno ? errno : EIO));
}

}  // namespace tarno
