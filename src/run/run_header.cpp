// The run header: creating the result files, then the title block and the
// settings to the report file and, with the banner, to the console.
#include "run/run_header.h"

#include <cstring>
#include <iterator>

#include "estimate/fit_diagnostics.h"
#include "records/file_layer.h"
#include "records/layout.h"
#include "records/record_writer.h"

namespace tarno {

// Banner lines of the console header, 37 bytes each: the shade characters
// 0xB0, 0xB1 and 0xB2 of the console's character set around the texts.
static const char bannerBorder[] =
    "\xB0\xB0\xB1\xB1\xB1\xB1\xB1"
    "\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2"
    "\xB1\xB1\xB1\xB1\xB1\xB0\xB0";
static const char bannerName[] = "\xB0\xB0       TARNO (Version 4.01)      \xB0\xB0";
static const char bannerCredit[] = "\xB0\xB0   by Dorv, Pem, and Tazvor      \xB0\xB0";
static const char bannerDate[] = "\xB0\xB0           2/15/2006             \xB0\xB0";
constexpr int32_t bannerlen = 37;
static_assert(sizeof bannerBorder == bannerlen + 1 && sizeof bannerName == bannerlen + 1 &&
              sizeof bannerCredit == bannerlen + 1 && sizeof bannerDate == bannerlen + 1);

// The rows that both copies share: the settings from the data-file name to
// the solver settings. The derivatives row is labelled differently in the two
// copies, and only the console shows the exponent switch.
static void writeSettings(RecordWriter& out, const RunSettings& s, const char* derivLabel, bool showLesw) {
  static const Layout name("(A20,10X,A25)");
  static const Layout nameRow("(A20,(10X,A25))");
  static const Layout fitRow("(A21,9X,A25)");
  static const Layout count(headerCountLayout);
  static const Layout twoCounts(headerTwoCountsLayout);
  static const Layout solver("(A25,4X,I9,2X,G12.5)");

  out.write(name, {" Data File Name:   ", Item(s.datafile, namelen)});
  out.write(nameRow, {" Output File Name: ", Item(s.outfile, namelen)});
  if (s.parsw == 1) out.write(nameRow, {" Parameter File:   ", Item(s.parfile, namelen)});
  if (s.fitsw == 1) out.write(fitRow, {" Fitted Values File:", Item(s.fitfile, namelen)});
  if (s.dersw == 1) out.write(nameRow, {derivLabel, Item(s.derfile, namelen)});
  out.write(count, {headerObsLabel, s.ntobs});
  out.write(twoCounts, {headerHiddensLabel, s.hmin, s.hmax});
  out.write(count, {headerInputsLabel, s.nlag});
  if (showLesw) out.write(count, {" Calculating the LE:    ", s.lesw});
  out.write(count, {" Method of Scaling:     ", s.iscale});
  out.write(twoCounts, {" Seeds and NTRY         ", s.iseed, s.NTRY});
  out.write(solver, {" Iterat. & Tolerance:   ", s.maxit, double(s.tol)});
}

// Stops the run before any result file is created when two of the files
// switched on have the same name (as the file layer takes it from its field),
// the diagnostics file included when it is asked for.
static void checkDistinctNames(const RunSettings& s) {
  const char* diag = diagnosticsName();
  const struct {
    bool on;
    const char* field;
    int32_t len;
    const char* what;
  } files[] = {
      {true, s.outfile, namelen, "report file"},
      {s.parsw == 1, s.parfile, namelen, "parameter file"},
      {s.fitsw == 1, s.fitfile, namelen, "fitted-values file"},
      {s.dersw == 1, s.derfile, namelen, "derivatives file"},
      {diag != nullptr, diag, diag != nullptr ? static_cast<int32_t>(std::strlen(diag)) : 0, "diagnostics file"},
  };
  FileName first, second;
  for (size_t i = 0; i < std::size(files); ++i) {
    if (!files[i].on) continue;
    first.set(files[i].field, files[i].len);
    for (size_t j = i + 1; j < std::size(files); ++j) {
      if (!files[j].on) continue;
      second.set(files[j].field, files[j].len);
      if (std::strcmp(first.path, second.path) == 0) sameName(files[i].what, files[j].what, first);
    }
  }
}

void HEADER(const RunSettings& s) {
  static const Layout version("(20X,A23)");
  static const Layout titleBlock("(4X,A63,/,20X,A21,2X,A12)");
  static const Layout title(headerTitleLayout);
  static const Layout banner("(20X,A37)");
  static const Layout subject("(4X,A63)");

  checkDistinctNames(s);
  report.create(s.outfile, namelen);
  if (s.parsw == 1) parf.create(s.parfile, namelen);
  if (s.fitsw == 1) fitf.create(s.fitfile, namelen);
  if (s.dersw == 1) derf.create(s.derfile, namelen);
  openDiagnostics();

  report.writeFree();
  report.write(version, {"TARNO, Version 4.01 "});
  report.write(titleBlock, {"Feedforward Neural Networks and Lyapunov Exponents Estimation",
                            "Dorv, Pem, and Tazvor", "(2/15/2006)"});
  report.writeFree();
  report.write(title, {Item(s.title, titlelen)});
  report.writeFree();
  writeSettings(report, s, " Derivative File:  ", false);

  RecordWriter& con = RecordWriter::console();
  con.writeFree();
  con.writeFree();
  for (const char* line : {bannerBorder, bannerName, bannerCredit, bannerDate, bannerBorder}) {
    con.write(banner, {Item(line, bannerlen)});
  }
  con.writeFree();
  con.write(subject, {" Feedforward Neural Networks and Lyapunov Exponents Estimation"});
  con.writeFree();
  con.write(title, {Item(s.title, titlelen)});
  writeSettings(con, s, " Derivatives File: ", true);
}

}  // namespace tarno
