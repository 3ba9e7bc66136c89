// Reading the raw series: one number per line, or one column of a delimited
// file chosen by header name or position, with an optional header line.
#include "series_input.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "number_text.h"
#include "prep_fail.h"

namespace tarno::prep {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits one line into its fields at sep (at runs of blanks for Separator::Blanks).
// A field may be enclosed in double quotes, which may hold the separator; a
// doubled quote inside them is one quote. Every field is returned trimmed.
std::vector<std::string> splitFields(std::string_view line, Separator sep) {
  const char sepChar = sep == Separator::Comma ? ',' : sep == Separator::Semicolon ? ';' : '\t';
  const bool blanks = sep == Separator::Blanks;
  if (blanks) line = trimmed(line);
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (blanks ? isBlank(c) : c == sepChar) {
      fields.emplace_back(trimmed(field));
      field.clear();
      if (blanks) {
        while (i + 1 < line.size() && isBlank(line[i + 1])) ++i;
      }
    } else {
      field += c;
    }
  }
  fields.emplace_back(trimmed(field));
  return fields;
}

bool allDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Where the value of each line is: the whole line, or field `index` (0-based).
struct ColumnChoice {
  bool whole = true;
  size_t index = 0;
};

// The 0-based position of the column named by o.column, from the header fields.
size_t columnByName(const PrepOptions& o, const std::vector<std::string>& names) {
  size_t found = names.size();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] != o.column) continue;
    if (found != names.size()) {
      fail(exitRefused, o.seriesPath + ": the header line names column \"" + shownText(o.column) +
                            "\" twice; choose it by position instead");
    }
    found = i;
  }
  if (found == names.size()) {
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + shownText(n);
    fail(exitRefused, o.seriesPath + ": no column named \"" + shownText(o.column) +
                          "\"; the header line names: " + list);
  }
  return found;
}

// Fails for the value text of line `line` that did not read as a number,
// with a hint when the text looks like a header or like several values.
[[noreturn]] void badValue(const PrepOptions& o, long line, const std::string& text, NumberStatus st,
                           bool firstContentLine) {
  std::string msg = o.seriesPath + ", line " + std::to_string(line) + ": \"" + shownText(text) + "\" " +
                    numberProblem(st);
  if (st == NumberStatus::NotNumber && o.column.empty()) {
    if (text.find_first_of(",; \t") != std::string::npos) {
      msg += " (the line holds several values: choose one with --column)";
    } else if (firstContentLine) {
      msg += " (if this line names the columns, add --header)";
    }
  }
  fail(exitRefused, msg);
}

}  // namespace

SeriesValues readSeries(const PrepOptions& o) {
  std::error_code ec;
  if (std::filesystem::is_directory(o.seriesPath, ec)) {
    fail(exitFileError, "cannot read " + o.seriesPath + ": it is a directory");
  }
  std::ifstream in(o.seriesPath, std::ios::binary);
  if (!in) fail(exitFileError, "cannot open " + o.seriesPath + ": " + std::strerror(errno));

  ColumnChoice choice;
  bool headerPending = o.header;
  if (!o.column.empty()) {
    choice.whole = false;
    if (allDigits(o.column)) {
      size_t pos = 0;
      const auto r = std::from_chars(o.column.data(), o.column.data() + o.column.size(), pos);
      if (r.ec != std::errc() || pos < 1) {
        fail(exitRefused, "option --column: \"" + shownText(o.column) +
                              "\" is neither a position (1, 2, ...) nor a header name");
      }
      choice.index = pos - 1;
    } else {
      headerPending = true;  // the column is found by its name in the header line
    }
  }

  SeriesValues series;
  std::string raw;
  long line = 0;
  bool firstContentLine = true;
  while (std::getline(in, raw)) {
    ++line;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (line == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
    const std::string_view text = trimmed(raw);
    if (text.empty() || text.front() == '#') continue;

    if (headerPending) {
      headerPending = false;
      firstContentLine = false;
      if (!choice.whole && !allDigits(o.column)) choice.index = columnByName(o, splitFields(text, o.sep));
      continue;
    }

    std::string valueText;
    if (choice.whole) {
      valueText = text;
    } else {
      const std::vector<std::string> fields = splitFields(text, o.sep);
      if (choice.index >= fields.size()) {
        fail(exitRefused, o.seriesPath + ", line " + std::to_string(line) + ": column " +
                              std::to_string(choice.index + 1) + " is missing (the line holds " +
                              std::to_string(fields.size()) + (fields.size() == 1 ? " value)" : " values)"));
      }
      valueText = fields[choice.index];
      if (valueText.empty()) {
        fail(exitRefused, o.seriesPath + ", line " + std::to_string(line) + ": the value of column " +
                              std::to_string(choice.index + 1) + " is empty");
      }
    }
    double v = 0.0;
    const NumberStatus st = readDecimal(valueText, v);
    if (st != NumberStatus::Ok) badValue(o, line, valueText, st, firstContentLine);
    series.values.push_back(v);
    series.lines.push_back(line);
    firstContentLine = false;
  }
  if (in.bad()) fail(exitFileError, "cannot read " + o.seriesPath + ": " + std::strerror(errno));
  return series;
}

}  // namespace tarno::prep
