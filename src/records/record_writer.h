// Output records to the console or to one result file, under a field layout or
// in free layout; the file layer's exclusive create and reopen for appending,
// and the run's result files moved from one finished step to the next as a set.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "records/file_layer.h"
#include "records/layout.h"
#include "records/record_log.h"

namespace tarno {

class RecordWriter {
 public:
  RecordWriter();                     // not attached to any destination
  explicit RecordWriter(FILE* sink);  // writes to an open stream (the console, or a test's buffer)
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  static RecordWriter& console();     // standard output, line-buffered (see capture)

  // File layer. The name is a blank-padded field of len characters; trailing
  // blanks are not part of the name. Each failure writes a message naming the
  // file to the console and ends the run with exitFileError.
  // Creates the file new; an existing file, link or directory is never
  // touched. The writer keeps a descriptor of the file it created until it is
  // destroyed, so that a reopen can tell that file from any other.
  void create(const char* name, int32_t len);
  // Reopens an existing regular file by name, positioned after its last
  // record. When this writer has created a file, the name must still lead to
  // it: another file in its place (the first moved away or removed and a new
  // one made) stops the run as a failed reopen.
  void append(const char* name, int32_t len);
  // Hands every record written so far to the file; a failure is a write
  // error. On a writer attached to a stream it flushes the stream, unchecked.
  void flush();
  // Closes a file opened by create or append (a failing close is a write
  // error); on a writer attached to a stream it only flushes the stream.
  void close();
  bool isOpen() const;
  // On a writer attached to a stream (the console): flushes it and tells
  // whether any write to it has failed so far. False on any other writer.
  bool streamFailed();

  // The result set: every file that a writer of this process created and
  // that writer still holds (at most maxresults at once).
  // Ends a finished step (the run header and baseline, one network): every
  // file of the set, written out by its step, is put on disk with its length
  // (fdatasync; the folders that hold them too, the first time), and that
  // length is noted as the file's last boundary. A failing sync is a write
  // error of that file.
  static void settleResults();
  // Cuts every file of the set that is longer than its last boundary (0
  // before the first) back to it, through the descriptor held since its
  // create: the file is cut under whatever name it has now, and no other
  // file is ever touched. One that cannot be cut is named on the console.
  // The stop hook (core/run_stop.h) of every stop after a create.
  static void cutResults();
  static constexpr int maxresults = 8;

  // One output statement under a field layout; always begins a new record.
  void write(const Layout& layout, std::initializer_list<Item> items = {});
  // The same for the n items of an array (a record whose length varies).
  void write(const Layout& layout, const Item* items, int32_t n);
  // One free-layout output statement; with no items an empty line.
  void writeFree(std::initializer_list<Item> items = {});
  // One free-layout output statement of n 8-byte reals (a weight vector).
  void writeFree(const double* values, int32_t n);

  // One record of n bytes, its line end included (as a RecordLog keeps it),
  // written as a finished record.
  void writeRecord(const char* bytes, int32_t n);

  // From now on, on the calling thread, the records, flushes, appends and
  // closes of the console and of ws[0..nws-1] go to log, channel 0 the
  // console and channel k + 1 the writer ws[k]; nothing is written to a file or stream
  // and the writers need not be open. console() on this thread is then a
  // writer of the thread's own. With log null the thread writes again.
  static void capture(RecordLog* log, RecordWriter* const* ws, int32_t nws);

  // Characters of one record; a layout that writes beyond them is a programming fault.
  static constexpr int reccap = 1024;
  // Columns of a free-layout line.
  static constexpr int freeline = 80;

 private:
  // The record under construction: rec_[0..len_) written, col_ the position.
  char* field(int w);
  void put(const char* s, int n);
  void edit(const Layout& layout, const Layout::Desc& d, const Item& item);
  void endRecord();
  void requireOpen() const;
  int32_t channel() const;  // this writer's channel in the calling thread's capture
  void startFile(int fd, const char* what);
  void joinResults();
  void leaveResults();
  void syncFolder();
  // Free layout: a number field of w columns, a text item.
  char* freeField(int w);
  void freeText(const char* s, int n);

  FILE* f_ = nullptr;
  int created_ = -1;     // descriptor of the file create made, held open so that its inode cannot be reused
  off_t boundary_ = 0;   // the created file's length at the end of the last finished step
  bool dirSynced_ = false; // the folder that holds the created file has been put on disk
  bool owned_ = false;   // f_ was opened by create or append and is closed by close
  bool pending_ = false; // free layout: the record's leading blank is still to be written
  int col_ = 0;
  int len_ = 0;
  FileName name_;
  char rec_[reccap + 1];
};

}  // namespace tarno
