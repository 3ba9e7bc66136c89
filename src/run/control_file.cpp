// Reading the control file: its 32 lines, descriptive lines and value lines
// alternating, into the run's settings.
#include "run/control_file.h"

#include "records/record_reader.h"
#include "records/record_writer.h"

namespace tarno {

// The next line into var (first len characters, blank-filled); the file
// ending here stops the run.
static void readLine(RecordReader& in, char* var, int32_t len) {
  if (in.readText(var, len) == ReadStatus::End) in.failAtEnd();
}

// The values of the next value line (continued on the following lines when it
// holds too few); the file ending first stops the run.
static void readValues(RecordReader& in, std::initializer_list<FreeTarget> targets) {
  if (in.readFree(targets) == ReadStatus::End) in.failAtEnd();
}

void RDCTL(const char* name, int32_t len, RunSettings& s) {
  RecordWriter& con = RecordWriter::console();
  RecordReader in;
  char note[titlelen];  // a descriptive line, read and thrown away

  in.open(name, len);
  con.writeFree({" title:"});
  readLine(in, note, titlelen);                  // 1
  readLine(in, s.title, titlelen);               // 2
  readLine(in, note, titlelen);                  // 3
  readLine(in, s.datafile, namelen);             // 4
  readLine(in, note, titlelen);                  // 5
  readLine(in, s.outfile, namelen);              // 6
  readLine(in, note, titlelen);                  // 7
  readValues(in, {&s.ntobs});                    // 8
  readLine(in, note, titlelen);                  // 9
  readValues(in, {&s.nlag});                     // 10
  con.writeFree({" minimum and maximum # of hiddens:"});
  readLine(in, note, titlelen);                  // 11
  readValues(in, {&s.hmin, &s.hmax});            // 12
  readLine(in, note, titlelen);                  // 13
  readValues(in, {&s.lesw});                     // 14
  readLine(in, note, titlelen);                  // 15
  readValues(in, {&s.iscale});                   // 16
  readLine(in, note, titlelen);                  // 17
  readValues(in, {&s.iseed, &s.NTRY});           // 18
  readLine(in, note, titlelen);                  // 19
  readValues(in, {&s.maxit, &s.tol});            // 20: tol read straight into a 4-byte real
  readLine(in, note, titlelen);                  // 21
  readValues(in, {&s.parsw});                    // 22
  readLine(in, note, titlelen);                  // 23
  readLine(in, s.parfile, namelen);              // 24
  readLine(in, note, titlelen);                  // 25
  readValues(in, {&s.fitsw});                    // 26
  readLine(in, note, titlelen);                  // 27
  readLine(in, s.fitfile, namelen);              // 28
  readLine(in, note, titlelen);                  // 29
  readValues(in, {&s.dersw});                    // 30
  readLine(in, note, titlelen);                  // 31
  readLine(in, s.derfile, namelen);              // 32

  // A run that estimates exponents takes its derivatives from the inputs as read.
  if (s.lesw == 1) s.iscale = 0;
  in.close();
}

}  // namespace tarno
