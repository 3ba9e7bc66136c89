// Texts of small control and data files for the tests, written as a user
// would write them.
#pragma once

#include <string>
#include <vector>

namespace tarno::test {

// Every value of a control file. Text fields are written as they stand.
struct ControlSpec {
  std::string title = "Test run";
  std::string datafile = "data.dat";
  std::string outfile = "report.out";
  int ntobs = 4;
  int nlag = 1;
  int hmin = 1;
  int hmax = 1;
  int lesw = 0;
  int iscale = 0;
  int iseed = 12345;
  int ntry = 50;
  int maxit = 100;
  std::string tol = "1.0E-8";
  int parsw = 0;
  std::string parfile = "param.out";
  int fitsw = 0;
  std::string fitfile = "fitted.out";
  int dersw = 0;
  std::string derfile = "deriv.out";
};

// The 32 lines of the control file, without line ends: descriptive lines and
// value lines alternating. Tests that need a damaged file edit these lines.
std::vector<std::string> controlLines(const ControlSpec& spec);
// joinLines(controlLines(spec)).
std::string controlText(const ControlSpec& spec);

// A data file with one line per observation t = 1, 2, ...: t, the target of t,
// then the row of lagged inputs of t. Numbers are written so that they read
// back exactly.
std::string dataText(const std::vector<double>& targets, const std::vector<std::vector<double>>& lags);
// A data file formed from a series x_1..x_N and nlag: for t = nlag+1 .. N one
// line t, x_t, x_{t-1} .. x_{t-nlag}, so N - nlag observations.
std::string dataText(const std::vector<double>& series, int nlag);

// The shortest decimal text that reads back as the same double.
std::string exactText(double v);

// The text with every "\n" replaced by "\r\n".
std::string withCrLf(const std::string& text);

}  // namespace tarno::test
