// The fitted-values file of a tarno run read back: per network its targets,
// fitted values and residuals, and the residuals that the BDS test takes.
#include "fitted_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "network/net_report.h"
#include "records/layout.h"
#include "records/record_scan.h"

namespace tarno::summary {

namespace {

// The characters of a scanned field as a string.
std::string fieldText(const ScannedField& f) { return std::string(f.text, size_t(f.len)); }

// A finite number read from a field, or false.
bool fieldNumber(const ScannedField& f, double& v) {
  return readEdited(f.text, size_t(f.len), &v) == EditedKind::Number;
}

// Whether field f holds text right-justified in its width.
bool holdsText(const ScannedField& f, const std::string& text) {
  return f.len == f.width && size_t(f.width) >= text.size() &&
         fieldText(f) == std::string(size_t(f.width) - text.size(), ' ') + text;
}

}  // namespace

bool readFitted(const std::string& path, std::vector<FittedBlock>& blocks, std::string& why) {
  static const Layout head(fittedHeadLayout), columns(fittedColumnsLayout), record(fittedRecordLayout);
  blocks.clear();
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.c_str(), "r"), std::fclose);
  if (!in) {
    why = "cannot read the fitted-values file " + path + ": " + std::strerror(errno);
    return false;
  }
  char buf[512];
  long lineno = 0;
  bool expectColumns = false;
  while (std::fgets(buf, sizeof buf, in.get())) {
    ++lineno;
    size_t n = std::strlen(buf);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == ' ')) --n;
    const std::string where = path + " line " + std::to_string(lineno);
    if (n == 0) {
      if (expectColumns) break;  // reported below
      continue;
    }
    ScannedField f[5];
    if (expectColumns) {
      if (scanRecord(columns, buf, n, f, 1) != 1 || !holdsText(f[0], fittedColumnsText)) {
        why = where + ": \"" + std::string(buf, n) + "\" is not the column line of a fitted-values block";
        return false;
      }
      expectColumns = false;
      continue;
    }
    if (scanRecord(head, buf, n, f, 5) == 5 && holdsText(f[0], fittedHeadText)) {
      double nv = 0.0, h = 0.0;
      if (!fieldNumber(f[1], nv) || !fieldNumber(f[3], h) || !holdsText(f[2], ", Hiddens =")) {
        why = where + ": \"" + std::string(buf, n) + "\" is not a fitted-values header";
        return false;
      }
      if (!blocks.empty() && blocks.back().y.empty()) {
        why = where + ": the block of " + std::to_string(blocks.back().h) + " hidden units holds no values";
        return false;
      }
      blocks.push_back({});
      blocks.back().nv = static_cast<int32_t>(nv);
      blocks.back().h = static_cast<int32_t>(h);
      expectColumns = true;
      continue;
    }
    double t = 0.0, y = 0.0, fitted = 0.0, e = 0.0;
    if (blocks.empty() || scanRecord(record, buf, n, f, 4) != 4 || !fieldNumber(f[0], t) || !fieldNumber(f[1], y) ||
        !fieldNumber(f[2], fitted) || !fieldNumber(f[3], e)) {
      why = where + ": \"" + std::string(buf, n) + "\" is not a fitted-values record";
      return false;
    }
    FittedBlock& b = blocks.back();
    if (t != double(b.y.size() + 1)) {
      why = where + ": observation " + std::to_string(int64_t(t)) + " where " + std::to_string(b.y.size() + 1) +
            " comes next in the block of " + std::to_string(b.h) + " hidden units";
      return false;
    }
    b.y.push_back(y);
    b.fitted.push_back(fitted);
    b.e.push_back(e);
  }
  if (std::ferror(in.get())) {
    why = "cannot read the fitted-values file " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!blocks.empty() && (expectColumns || blocks.back().y.empty())) {
    why = path + ": the block of " + std::to_string(blocks.back().h) + " hidden units holds no values";
    return false;
  }
  return true;
}

bool residualsOf(const std::vector<FittedBlock>& blocks, int32_t h, int32_t ntobs, const std::string& path,
                 std::vector<double>& e, std::string& why) {
  const FittedBlock* b = nullptr;
  for (const FittedBlock& x : blocks) {
    if (x.h == h || (h == 0 && b == nullptr)) b = &x;
  }
  if (b == nullptr) {
    why = path + (h == 0 ? " holds no block, whose targets the baseline's residuals are made of"
                         : " holds no block of the network with " + std::to_string(h) + " hidden units");
    return false;
  }
  if (b->y.size() != size_t(ntobs)) {
    why = path + ": the block of " + std::to_string(b->h) + " hidden units has " + std::to_string(b->y.size()) +
          " observations, the report " + std::to_string(ntobs);
    return false;
  }
  if (h > 0) {
    e = b->e;
    return true;
  }
  double mean = 0.0;
  for (double y : b->y) mean += y;
  mean /= double(b->y.size());
  e.clear();
  for (double y : b->y) e.push_back(y - mean);
  return true;
}

}  // namespace tarno::summary
