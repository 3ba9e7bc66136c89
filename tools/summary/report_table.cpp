// Reading a report back record by record under the layouts that wrote it:
// the header's counts, the baseline, the summary lines and the exponent blocks.
#include "report_table.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "estimate/baseline.h"
#include "lyapunov/exponent_report.h"
#include "network/net_report.h"
#include "records/free_value.h"
#include "records/layout.h"
#include "records/record_scan.h"
#include "run/run_header.h"

namespace tarno::summary {

namespace {

constexpr size_t linecap = 1024;  // characters of a report line (a record of the writer holds at most 1024)
constexpr int32_t fieldcap = 8;   // data fields of the longest layout read here

// The report's record layouts, parsed once from the texts their writers use.
struct Layouts {
  Layout title{headerTitleLayout};
  Layout count{headerCountLayout};
  Layout twoCounts{headerTwoCountsLayout};
  Layout baseCount{baselineCountLayout};
  Layout baseValues{baselineValuesLayout};
  Layout summary{summaryLayout};
  Layout expHeader{expHeaderLayout};
  Layout expValue{expValueLayout};
  Layout expError{expErrorLayout};
  Layout expNoError{expNoErrorLayout};
};

const Layouts& layouts() {
  static const Layouts l;
  return l;
}

// The text of a field without its blanks on either side.
std::string trimmed(const ScannedField& f) {
  int32_t a = 0;
  int32_t b = f.len;
  while (a < b && f.text[a] == ' ') ++a;
  while (b > a && f.text[b - 1] == ' ') --b;
  return std::string(f.text + a, size_t(b - a));
}

// Whether an A field holds text right-justified in its width as the writer puts it.
bool holdsText(const ScannedField& f, const char* text) {
  const size_t n = std::strlen(text);
  const size_t w = size_t(f.width);
  std::string cols(f.text, size_t(f.len));
  cols.resize(w, ' ');
  if (n >= w) return cols == std::string(text, w);
  return cols == std::string(w - n, ' ') + text;
}

// The line reader and the state of one report being read.
class ReportReader {
 public:
  ReportReader(const std::string& path, ReportTable& table, std::string& why) : path_(path), t_(table), why_(why) {}
  bool run();

 private:
  bool nextLine();
  bool fail(const std::string& what);
  bool failLine(const std::string& what);
  bool readInt(const ScannedField& f, int32_t* v);
  bool readReal(const ScannedField& f, double* v);
  bool header();
  bool body();
  bool exponentRecord();
  void finish();

  std::string path_;
  ReportTable& t_;
  std::string& why_;
  FILE* f_ = nullptr;
  char line_[linecap + 2];
  size_t n_ = 0;
  long lineno_ = 0;
  bool lastBlank_ = true;  // the last line read was empty (a network's part ends with one)
  ScannedField fields_[fieldcap];
  // The exponent block of the current network: -1 before its header, else
  // the records read: 4 per exponent (its value, then three errors).
  int32_t block_ = -1;
};

bool ReportReader::fail(const std::string& what) {
  why_ = path_ + ": " + what;
  return false;
}

bool ReportReader::failLine(const std::string& what) {
  return fail("line " + std::to_string(lineno_) + ": " + what);
}

// Reads the next line into line_ without its line end and a carriage return
// before it; false at the end of the file or on a fault (why_ then set). A
// last line without its line end is cut (the run was writing it, or stopped
// in it: "SIC =   -17." may be the start of -17.0134) and counts as the end
// of the file.
bool ReportReader::nextLine() {
  size_t n = 0;
  int c;
  errno = 0;
  while ((c = std::getc(f_)) != EOF && c != '\n') {
    if (c == '\0') {
      ++lineno_;
      return failLine("holds a NUL byte: not a text file");
    }
    if (n > linecap) {
      ++lineno_;
      return failLine("is longer than 1024 characters: not a tarno report");
    }
    line_[n++] = char(c);
  }
  if (c == EOF && std::ferror(f_)) return fail(std::string("cannot be read: ") + std::strerror(errno ? errno : EIO));
  if (c == EOF) return false;
  if (n > 0 && line_[n - 1] == '\r') --n;
  if (n > linecap) {
    ++lineno_;
    return failLine("is longer than 1024 characters: not a tarno report");
  }
  line_[n] = '\0';
  n_ = n;
  ++lineno_;
  return true;
}

bool ReportReader::readInt(const ScannedField& f, int32_t* v) {
  std::string s = trimmed(f);
  if (parseInt(s.data(), s.size(), v) != ValueFault::None)
    return failLine("\"" + s + "\" is not an integer where the record holds one");
  return true;
}

// A real of a G or F field: NaN for a NaN and for a field of asterisks.
bool ReportReader::readReal(const ScannedField& f, double* v) {
  switch (readEdited(f.text, size_t(f.len), v)) {
    case EditedKind::Number:
    case EditedKind::NotANumber:
    case EditedKind::PlusInfinity:
    case EditedKind::MinusInfinity:
      return true;
    case EditedKind::Overflow:
      *v = std::nan("");
      return true;
    default:
      return failLine("\"" + trimmed(f) + "\" is not a number where the record holds one");
  }
}

// Header lines up to the baseline's count record: the title is read from its
// line, the three count rows are recognised by their labels, every other line
// (names, settings) is passed over.
bool ReportReader::header() {
  const Layouts& L = layouts();
  bool obs = false, hid = false, inp = false;
  for (;;) {
    if (!nextLine()) {
      if (!why_.empty()) return false;
      if (!(obs && hid && inp)) return fail("not a tarno report: its header lacks the counts of observations, hidden units and inputs");
      return true;  // a run that stopped before its baseline
    }
    if (lineno_ == headerTitleLine && scanRecord(L.title, line_, n_, fields_, fieldcap) == 1) {
      t_.title = trimmed(fields_[0]);
      continue;
    }
    int32_t nf = scanRecord(L.count, line_, n_, fields_, fieldcap);
    if (nf == 2 && holdsText(fields_[0], headerObsLabel)) {
      if (!readInt(fields_[1], &t_.ntobs)) return false;
      obs = true;
    } else if (nf == 2 && holdsText(fields_[0], headerInputsLabel)) {
      if (!readInt(fields_[1], &t_.nlag)) return false;
      inp = true;
    } else if ((nf = scanRecord(L.twoCounts, line_, n_, fields_, fieldcap)) == 3 &&
               holdsText(fields_[0], headerHiddensLabel)) {
      if (!readInt(fields_[1], &t_.hmin) || !readInt(fields_[2], &t_.hmax)) return false;
      hid = true;
    } else if (scanRecord(L.baseCount, line_, n_, fields_, fieldcap) == 1 &&
               holdsText(fields_[0], baselineCountText)) {
      if (!(obs && hid && inp)) return failLine("the baseline comes before the header's counts: not a tarno report");
      if (t_.ntobs < 1) return fail("its header gives " + std::to_string(t_.ntobs) + " observations");
      if (t_.nlag < 1 || t_.nlag > maxexp)
        return fail("its header gives " + std::to_string(t_.nlag) + " lagged inputs (1 to 20 in a run)");
      return body();
    }
  }
}

// Everything after the baseline's count record.
bool ReportReader::body() {
  const Layouts& L = layouts();
  if (!nextLine()) {
    if (!why_.empty()) return false;
    return true;
  }
  if (scanRecord(L.baseValues, line_, n_, fields_, fieldcap) != 4 || !holdsText(fields_[0], baselineValuesText))
    return failLine("the baseline's mean, MSE and SIC were expected here");
  ModelRow base;
  base.line = lineno_;
  if (!readReal(fields_[1], &t_.mean) || !readReal(fields_[2], &base.mse) || !readReal(fields_[3], &base.sic))
    return false;
  t_.rows.push_back(base);
  t_.hasBaseline = true;
  lastBlank_ = false;

  while (nextLine()) {
    if (n_ == 0 || std::strspn(line_, " ") == n_) {
      lastBlank_ = true;
      continue;
    }
    lastBlank_ = false;
    if (scanRecord(L.summary, line_, n_, fields_, fieldcap) == 3) {
      ModelRow row;
      row.line = lineno_;
      if (!readInt(fields_[0], &row.h) || !readReal(fields_[1], &row.mse) || !readReal(fields_[2], &row.sic))
        return false;
      const int32_t hprev = t_.rows.size() > 1 ? t_.rows.back().h : 0;
      if (row.h < 1 || row.h <= hprev || row.h < t_.hmin || row.h > t_.hmax)
        return failLine("network " + std::to_string(row.h) + " is out of the order or range of the run's hidden units");
      if (block_ >= 0 && block_ < 4 * t_.nlag) return failLine("the previous network's exponent block is incomplete");
      row.nw = row.h * (t_.nlag + 1) + row.h + 1;
      t_.rows.push_back(row);
      block_ = -1;
    } else if (scanRecord(L.expHeader, line_, n_, fields_, fieldcap) == 0) {
      if (t_.rows.size() < 2 || block_ >= 0) return failLine("an exponent block that belongs to no network");
      block_ = 0;
    } else if (!exponentRecord()) {
      return false;
    }
  }
  if (!why_.empty()) return false;
  finish();
  return true;
}

// One record of an exponent block: the value of exponent i, or one of its
// three errors in the order Newey/West, Parzen, quadratic spectral.
bool ReportReader::exponentRecord() {
  const Layouts& L = layouts();
  const bool inBlock = block_ >= 0 && block_ < 4 * t_.nlag;
  ModelRow& row = t_.rows.back();
  const int32_t i = block_ / 4;  // exponent being read, 0-based
  const int32_t k = block_ % 4;  // 0: its value; 1..3: its errors
  if (inBlock && k == 0 && scanRecord(L.expValue, line_, n_, fields_, fieldcap) == 2) {
    int32_t index;
    if (!readInt(fields_[0], &index)) return false;
    if (index != i + 1) return failLine("lambda(" + std::to_string(index) + ") where lambda(" + std::to_string(i + 1) + ") is due");
    if (!readReal(fields_[1], &row.exps[i].lambda)) return false;
    ++block_;
    return true;
  }
  if (inBlock && k > 0) {
    const char* label = hacLabels[k - 1];
    // "NA" stands within the columns of an error's value field: the no-error record is tried first.
    if (scanRecord(L.expNoError, line_, n_, fields_, fieldcap) == 2 && holdsText(fields_[0], label) &&
        holdsText(fields_[1], "NA")) {
      row.exps[i].se[k - 1] = std::nan("");
      ++block_;
    } else if (scanRecord(L.expError, line_, n_, fields_, fieldcap) == 2 && holdsText(fields_[0], label)) {
      if (!readReal(fields_[1], &row.exps[i].se[k - 1])) return false;
      ++block_;
    } else {
      std::string name(label, size_t(hacLabelLen));
      name.erase(name.find_last_not_of(' ') + 1);
      return failLine("the " + name + " of lambda(" + std::to_string(i + 1) + ") was expected here");
    }
    if (block_ % 4 == 0) row.nexp = i + 1;
    if (block_ == 4 * t_.nlag) t_.hasExponents = true;
    return true;
  }
  return failLine("not a record of a tarno report: \"" + std::string(line_, n_ < 60 ? n_ : 60) + "\"");
}

// At the end of the file: a network whose part is not closed by its empty
// line, or whose exponent block is short, is cut; the table is complete when
// every network of the range is there and none is cut.
void ReportReader::finish() {
  if (t_.rows.size() < 2) {
    t_.complete = t_.hasBaseline && t_.hmax < (t_.hmin > 1 ? t_.hmin : 1);
    return;
  }
  ModelRow& last = t_.rows.back();
  if (!lastBlank_ || (block_ >= 0 && block_ < 4 * t_.nlag)) {
    last.cut = true;
    last.nexp = 0;
  }
  int32_t expected = t_.hmax - (t_.hmin > 1 ? t_.hmin : 1) + 1;
  t_.complete = !last.cut && int32_t(t_.rows.size()) - 1 == expected;
}

bool ReportReader::run() {
  errno = 0;
  f_ = std::fopen(path_.c_str(), "rb");
  if (!f_) return fail(std::string("cannot be opened: ") + std::strerror(errno));
  bool ok = header();
  std::fclose(f_);
  return ok;
}

}  // namespace

bool readReport(const std::string& path, ReportTable& table, std::string& why) {
  table = ReportTable();
  table.path = path;
  why.clear();
  ReportReader reader(path, table, why);
  return reader.run();
}

}  // namespace tarno::summary
