// The run header: which result files are created, and the report and console
// copies of the header, byte for byte.
#include "run/run_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/run_stop.h"
#include "support/console.h"
#include "support/files.h"
#include "support/scratch.h"

namespace tarno {
namespace {

using test::ConsoleCapture;
using test::exists;
using test::readFile;
using test::redirectConsole;
using test::sp;
using test::WorkDir;
using test::writeFile;

// Fills the whole field with blanks, then copies at most n characters over them: a short text is
// padded, a long one is cut, and no terminating zero is stored. The 39-character report name used
// below leaves one blank in a field of 40.
template <size_t n>
void setField(char (&f)[n], const std::string& s) {
  std::fill_n(f, n, ' ');
  std::copy_n(s.data(), std::min(s.size(), n), f);
}

RunSettings headerSettings() {
  RunSettings s{};
  setField(s.title, "Sunspot numbers");
  setField(s.datafile, "sun.dat");
  setField(s.outfile, "sun.out");
  s.ntobs = 280;
  s.nlag = 3;
  s.hmin = 2;
  s.hmax = 5;
  s.lesw = 0;
  s.iscale = 2;
  s.iseed = 4711;
  s.NTRY = 50;
  s.maxit = 100;
  s.tol = 1.0E-6f;
  s.parsw = 1;
  setField(s.parfile, "sun.par");
  s.fitsw = 1;
  setField(s.fitfile, "sun.fit");
  s.dersw = 1;
  setField(s.derfile, "sun.der");
  return s;
}

// HEADER leaves the result files open, so a test calls this before it reads them back. With the
// switches off, three of them were never created and are closed all the same.
void closeResultFiles() {
  report.close();
  parf.close();
  fitf.close();
  derf.close();
}

// Single bytes, 7 + 23 + 7 = 37 of them. The text rows of the banner have the same width, the
// first one as 2 + 7 + 20 + 6 + 2.
const std::string border = "\xB0\xB0\xB1\xB1\xB1\xB1\xB1" + std::string(23, '\xB2') + "\xB1\xB1\xB1\xB1\xB1\xB0\xB0";

TEST(RunHeader, AllFilesSwitchedOn) {
  WorkDir dir;
  ConsoleCapture console;
  HEADER(headerSettings());
  closeResultFiles();

  const std::string name25 = std::string(18, ' ');  // a 7-character name in A25
  // The title line holds 70 of the 80 title characters, here 15 and then 55 blanks. Counts are
  // right-aligned in 9 columns, and the tolerance is shown with a fraction below 1, so 1.0E-6
  // becomes 0.10000E-05. The value of lesw is missing here; only the console copy has it.
  EXPECT_EQ(readFile("sun.out"),
            "\n" +
            sp(23) + "TARNO, Version 4.01 \n" +
            sp(6) + "Feedforward Neural Networks and Lyapunov Exponents Estimation\n" +
            sp(20) + "Dorv, Pem, and Tazvor" + sp(3) + "(2/15/2006)\n" +
            "\n" +
            sp(7) + "Sunspot numbers" + sp(55) + "\n" +
            "\n" +
            "  Data File Name:   " + sp(10) + "sun.dat" + name25 + "\n" +
            "  Output File Name: " + sp(10) + "sun.out" + name25 + "\n" +
            "  Parameter File:   " + sp(10) + "sun.par" + name25 + "\n" +
            "  Fitted Values File:" + sp(9) + "sun.fit" + name25 + "\n" +
            "  Derivative File:  " + sp(10) + "sun.der" + name25 + "\n" +
            "  Number of Observations:" + sp(4) + "      280\n" +
            "  Number of Hiddens:     " + sp(4) + "        2" + sp(4) + "        5\n" +
            "  Number of Inputs:      " + sp(4) + "        3\n" +
            "  Method of Scaling:     " + sp(4) + "        2\n" +
            "  Seeds and NTRY         " + sp(4) + "     4711" + sp(4) + "       50\n" +
            "  Iterat. & Tolerance:   " + sp(4) + "      100" + sp(2) + " 0.10000E-05\n");

  // Unlike the report, the console has no blank line between the title and the file names.
  EXPECT_EQ(console.text(),
            "\n\n" +
            sp(20) + border + "\n" +
            sp(20) + "\xB0\xB0" + sp(7) + "TARNO (Version 4.01)" + sp(6) + "\xB0\xB0\n" +
            sp(20) + "\xB0\xB0" + sp(3) + "by Dorv, Pem, and Tazvor" + sp(6) + "\xB0\xB0\n" +
            sp(20) + "\xB0\xB0" + sp(11) + "2/15/2006" + sp(13) + "\xB0\xB0\n" +
            sp(20) + border + "\n" +
            "\n" +
            sp(6) + "Feedforward Neural Networks and Lyapunov Exponents Estimation\n" +
            "\n" +
            sp(7) + "Sunspot numbers" + sp(55) + "\n" +
            "  Data File Name:   " + sp(10) + "sun.dat" + name25 + "\n" +
            "  Output File Name: " + sp(10) + "sun.out" + name25 + "\n" +
            "  Parameter File:   " + sp(10) + "sun.par" + name25 + "\n" +
            "  Fitted Values File:" + sp(9) + "sun.fit" + name25 + "\n" +
            "  Derivatives File: " + sp(10) + "sun.der" + name25 + "\n" +
            "  Number of Observations:" + sp(4) + "      280\n" +
            "  Number of Hiddens:     " + sp(4) + "        2" + sp(4) + "        5\n" +
            "  Number of Inputs:      " + sp(4) + "        3\n" +
            "  Calculating the LE:    " + sp(4) + "        0\n" +
            "  Method of Scaling:     " + sp(4) + "        2\n" +
            "  Seeds and NTRY         " + sp(4) + "     4711" + sp(4) + "       50\n" +
            "  Iterat. & Tolerance:   " + sp(4) + "      100" + sp(2) + " 0.10000E-05\n");

  // HEADER creates these three but puts no header line into them.
  for (const char* f : {"sun.par", "sun.fit", "sun.der"}) {
    EXPECT_TRUE(exists(f)) << f;
    EXPECT_EQ(readFile(f), "") << f;
  }
}

TEST(RunHeader, SwitchesOffLongNamesAndWideValues) {
  WorkDir dir;
  ConsoleCapture console;
  RunSettings s = headerSettings();
  // Only the first 70 characters are printed, so title70 below ends after 8 of the 18 b.
  const std::string title = std::string(60, 'a') + "  " + std::string(18, 'b');  // 80 characters
  const std::string outfile = "report_of_the_sunspot_run_1700_1979.out";      // 39 characters
  setField(s.title, title);
  setField(s.outfile, outfile);
  // None of 0, 2 and -1 switches a file on; only 1 does. The three names stay set, so the files
  // are absent because of the switches alone.
  s.parsw = 0;
  s.fitsw = 2;
  s.dersw = -1;
  s.lesw = 1;
  s.iscale = 0;
  // Ten digits do not fit into 9 columns, so the field is filled with nine asterisks.
  s.iseed = 1234567890;
  s.ntobs = -5;
  s.tol = 1.0E-8f;
  HEADER(s);
  closeResultFiles();

  // The file gets its full 39-character name although the header shows only the first 25
  // characters.
  EXPECT_TRUE(exists(outfile));
  for (const char* f : {"sun.par", "sun.fit", "sun.der"}) EXPECT_FALSE(exists(f)) << f;

  const std::string settings =
      "  Number of Observations:" + sp(4) + "       -5\n" +
      "  Number of Hiddens:     " + sp(4) + "        2" + sp(4) + "        5\n" +
      "  Number of Inputs:      " + sp(4) + "        3\n";
  // Kept apart from settings because the console puts the lesw line between the two, while the
  // report runs straight on.
  const std::string tail =
      "  Method of Scaling:     " + sp(4) + "        0\n" +
      "  Seeds and NTRY         " + sp(4) + "*********" + sp(4) + "       50\n" +
      "  Iterat. & Tolerance:   " + sp(4) + "      100" + sp(2) + " 0.10000E-07\n";
  // Files that are switched off get no name line at all, not a blank one.
  const std::string names =
      "  Data File Name:   " + sp(10) + "sun.dat" + sp(18) + "\n" +
      "  Output File Name: " + sp(10) + "report_of_the_sunspot_run" + "\n";
  const std::string title70 = sp(7) + std::string(60, 'a') + "  " + std::string(8, 'b') + "\n";

  const std::string report = readFile(outfile);
  const std::string reportAfterTitle = "\n" + names + settings + tail;
  ASSERT_GE(report.size(), reportAfterTitle.size());
  // Compared from the end, so the fixed lines above the title, which the first test checks byte
  // for byte, are not repeated here.
  EXPECT_EQ(report.substr(report.size() - reportAfterTitle.size() - title70.size()),
            title70 + reportAfterTitle);

  const std::string con = console.text();
  const std::string consoleAfterTitle =
      names + settings + "  Calculating the LE:    " + sp(4) + "        1\n" + tail;
  ASSERT_GE(con.size(), consoleAfterTitle.size());
  EXPECT_EQ(con.substr(con.size() - consoleAfterTitle.size() - title70.size()),
            title70 + consoleAfterTitle);
}

TEST(RunHeaderStops, ExistingResultFileIsLeftAndStopsTheRun) {
  WorkDir dir;
  // This file is the third to be created, which leaves earlier ones and a later one to check.
  writeFile("sun.fit", "kept\n");
  EXPECT_EXIT(
      {
        redirectConsole("console.txt");
        HEADER(headerSettings());
      },
      testing::ExitedWithCode(exitFileError), "");
  // The error is the only console text, so the stop comes before the banner. The files made by the
  // child stay in the shared folder, where the parent can look at them.
  EXPECT_EQ(readFile("console.txt"),
            "  File error: result file sun.fit already exists; it is left untouched\n");
  EXPECT_EQ(readFile("sun.fit"), "kept\n");
  // The files created before it stay, empty; the one after it is never made.
  EXPECT_TRUE(exists("sun.out"));
  EXPECT_EQ(readFile("sun.out"), "");
  EXPECT_TRUE(exists("sun.par"));
  EXPECT_EQ(readFile("sun.par"), "");
  EXPECT_FALSE(exists("sun.der"));
}

}  // namespace
}  // namespace tarno
