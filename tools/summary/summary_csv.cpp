// The summary table as CSV: fixed columns for the criteria and the test of
// the largest exponent, four columns per exponent, NA for missing values.
#include "summary_csv.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "verdict.h"

namespace tarno::summary {

namespace {

// Turns a report table into CSV text and writes it to a new file. writeCsv takes the column names
// from csvHeader and one row at a time from csvFields, then appends the warnings and the optional
// BDS columns to both. Names and values are matched by position alone, so a column added, dropped
// or moved in one function needs the same change in the other.
const char* const kernelTags[3] = {"nw", "pz", "qs"};

}  // namespace

std::string csvReal(double x) {
  // Infinities become NA here too, while the text summary prints them as Inf or -Inf.
  if (!std::isfinite(x)) return "NA";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  // to_chars writes no terminating NUL, so the string must end at r.ptr.
  return std::string(buf, r.ptr);
}

std::vector<std::string> csvHeader(int32_t nexpcols) {
  std::vector<std::string> h = {"h", "nw", "ntobs", "mse", "sic", "dsic", "sic_choice", "lambda_max", "lambda_max_index"};
  for (const char* k : kernelTags) h.push_back(std::string("t_") + k);
  for (const char* k : kernelTags) {
    h.push_back(std::string("p_neg_") + k);
    h.push_back(std::string("p_pos_") + k);
  }
  // There are 20 fixed columns and four per exponent: nexpcols = 2 gives 28 names.
  for (int32_t i = 1; i <= nexpcols; ++i) {
    const std::string n = std::to_string(i);
    h.push_back("lambda_" + n);
    for (const char* k : kernelTags) h.push_back(std::string("se_") + k + "_" + n);
  }
  h.push_back("mean");
  h.push_back("nexp");
  return h;
}

std::vector<std::string> csvFields(const ReportTable& table, int32_t row, int32_t nexpcols) {
  const ModelRow& m = table.rows[size_t(row)];
  const RowTest t = testRow(m);
  std::vector<std::string> f = {std::to_string(m.h),
                                std::to_string(m.nw),
                                std::to_string(table.ntobs),
                                csvReal(m.mse),
                                csvReal(m.sic),
                                csvReal(sicDistance(table, row)),
                                sicChoice(table) == row ? "1" : "0",
                                csvReal(t.lmax),
                                t.imax > 0 ? std::to_string(t.imax) : "NA"};
  for (int32_t k = 0; k < 3; ++k) f.push_back(csvReal(t.t[k]));
  for (int32_t k = 0; k < 3; ++k) {
    f.push_back(csvReal(t.pNeg[k]));
    f.push_back(csvReal(t.pPos[k]));
  }
  for (int32_t i = 0; i < nexpcols; ++i) {
    // m.nexp decides, not the contents of exps: a cut row has nexp = 0 but may still hold values
    // read before the cut.
    const bool has = i < m.nexp;
    f.push_back(has ? csvReal(m.exps[i].lambda) : "NA");
    for (int32_t k = 0; k < 3; ++k) f.push_back(has ? csvReal(m.exps[i].se[k]) : "NA");
  }
  f.push_back(m.h == 0 ? csvReal(table.mean) : "NA");
  f.push_back(std::to_string(m.nexp));
  return f;
}

void writeCsvLine(FILE* out, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) std::fputc(',', out);
    std::fputs(fields[i].c_str(), out);
  }
  std::fputc('\n', out);
}

std::string warningCodes(const std::vector<Warning>& warnings, int32_t h) {
  std::string codes;
  for (const Warning& w : warnings) {
    // The baseline's row collects the warnings whose h is 0.
    if (w.h != h) continue;
    if (!codes.empty()) codes += ";";
    codes += warningCode(w.kind);
  }
  return codes;
}

bool writeCsv(const std::string& path, const ReportTable& table, const std::vector<Warning>& warnings,
              std::string& why, const std::vector<BdsTest>* bds) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = path + (errno == EEXIST ? ": already exists; it is left untouched" : ": cannot be created: " + std::string(std::strerror(errno)));
    return false;
  }
  FILE* out = fdopen(fd, "w");
  if (out == nullptr) {
    // The message is built before close and unlink, as either may change errno.
    why = path + ": cannot be written: " + std::strerror(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  // One column count serves the header and all rows, so rows with fewer exponents are padded with
  // NA to the same length.
  const int32_t ncols = table.hasExponents ? table.nlag : 0;
  std::vector<std::string> header = csvHeader(ncols);
  header.push_back("warnings");
  if (bds) for (const std::string& c : bdsHeader()) header.push_back(c);
  writeCsvLine(out, header);
  for (int32_t r = 0; r < int32_t(table.rows.size()); ++r) {
    std::vector<std::string> f = csvFields(table, r, ncols);
    f.push_back(warningCodes(warnings, table.rows[size_t(r)].h));
    // bds is indexed by row, baseline included, so it needs an entry for each row of the table.
    if (bds) for (const std::string& c : bdsFields(&(*bds)[size_t(r)])) f.push_back(c);
    writeCsvLine(out, f);
  }
  errno = 0;
  // The stream's error flag stays set after a failed write, so one check after the loop covers all
  // lines.
  const bool bad = std::ferror(out) != 0;
  const int err = errno;
  // fclose comes first in the condition so that it runs even when bad is set. It flushes the last
  // buffered text, so a full disk may show only here.
  if (std::fclose(out) != 0 || bad) {
    why = path + ": cannot be written: " + std::strerror(err ? err : errno ? errno : EIO);
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

}  // namespace tarno::summary
