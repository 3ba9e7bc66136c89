// Small file and text helpers of the tests: whole files as bytes, lines,
// blanks, CSV rows, series as text, and the reals of free-layout records.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarno::test {

// Writes content as it stands to path, replacing the file; false when it cannot.
inline bool writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return out.good();
}

// The bytes of the file path, empty when it cannot be read.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Whether an entry called path exists (a dangling symbolic link included).
inline bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

// The lines of a text, each without its line end (a last line without one included).
inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The rows of a CSV text without quoted fields, each as its header's names
// to its fields (an empty last field included). A row whose field count is
// not the header's throws, naming the row.
inline std::vector<std::map<std::string, std::string>> csvRows(const std::string& text) {
  auto split = [](const std::string& line) {
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string x; std::getline(in, x, ',');) f.push_back(x);
    if (!line.empty() && line.back() == ',') f.push_back("");
    return f;
  };
  const std::vector<std::string> lines = splitLines(text);
  std::vector<std::map<std::string, std::string>> rows;
  if (lines.empty()) return rows;
  const std::vector<std::string> head = split(lines[0]);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = split(lines[i]);
    if (f.size() != head.size())
      throw std::runtime_error("CSV row " + std::to_string(i) + " has " + std::to_string(f.size()) + " fields, its header " +
                               std::to_string(head.size()));
    std::map<std::string, std::string> row;
    for (size_t k = 0; k < head.size(); ++k) row[head[k]] = f[k];
    rows.push_back(row);
  }
  return rows;
}

// A series as the companions read it: one value a line, with 17 significant digits.
inline std::string seriesText(const std::vector<double>& x) {
  std::string s;
  char b[40];
  for (double v : x) {
    std::snprintf(b, sizeof b, "%.17g\n", v);
    s += b;
  }
  return s;
}

// The lines joined, each ended by "\n".
inline std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// The reals of free-layout records, in order.
inline std::vector<double> freeReals(const std::vector<std::string>& records) {
  std::vector<double> v;
  for (const std::string& r : records) {
    std::istringstream in(r);
    double x;
    while (in >> x) v.push_back(x);
  }
  return v;
}

// The series a data file with one lag was made of: the first observation's
// lag, then every target.
inline std::vector<double> lagOneSeries(const std::vector<std::string>& records) {
  std::vector<double> x;
  for (size_t i = 0; i < records.size(); ++i) {
    const std::vector<double> v = freeReals({records[i]});
    if (i == 0) x.push_back(v[2]);
    x.push_back(v[1]);
  }
  return x;
}

// n blanks.
inline std::string sp(int n) { return std::string(size_t(n), ' '); }

// The free-layout rendering of a 4-byte integer.
inline std::string i12(int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%12d", v);
  return buf;
}

}  // namespace tarno::test
