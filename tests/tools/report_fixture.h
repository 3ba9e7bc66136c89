// Small tarno reports written by hand for the tests of tarno-summary: the
// header, the baseline and per network its summary line and exponent block,
// each record typed in the columns its layout gives.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tarno::test {

// One exponent as its block prints it: the F17.7 texts of the value and of
// the three errors ("NA" for a no-error record).
struct FixtureExponent {
  std::string lambda, nw, pz, qs;
};

// One network: hidden units, the G14.6 texts of MSE and SIC, and its block
// (none when exps is empty and the run has no exponents).
struct FixtureNetwork {
  int h;
  std::string mse, sic;
  std::vector<FixtureExponent> exps;
};

inline std::string fixed17(double x) {
  char b[32];
  std::snprintf(b, sizeof b, "%17.7f", x);
  return b;
}

// The report of a run with ntobs observations, nlag lagged inputs and hidden
// units hmin..hmax, the baseline's G14.6 texts of mean, MSE and SIC, then the
// networks; every network's part ends with its empty line.
inline std::string fixtureReport(int ntobs, int nlag, int hmin, int hmax, const std::string& baseMse,
                                 const std::string& baseSic, const std::vector<FixtureNetwork>& nets) {
  char b[128];
  std::string s =
      "\n                       TARNO, Version 4.01 \n"
      "      Feedforward Neural Networks and Lyapunov Exponents Estimation\n"
      "                    Dorv, Pem, and Tazvor   (2/15/2006)\n\n"
      "       Hand-written report                                                    \n\n"
      "  Data File Name:             fixture.dat              \n"
      "  Output File Name:           fixture.out              \n";
  std::snprintf(b, sizeof b, "  Number of Observations:    %9d\n", ntobs);
  s += b;
  std::snprintf(b, sizeof b, "  Number of Hiddens:         %9d    %9d\n", hmin, hmax);
  s += b;
  std::snprintf(b, sizeof b, "  Number of Inputs:          %9d\n", nlag);
  s += b;
  s += "  Method of Scaling:                 0\n"
       "  Seeds and NTRY                 12345           50\n"
       "  Iterat. & Tolerance:             100   0.10000E-07\n\n"
       "  Hidden   0:         \n"
       "     Y Mean, MSE, and SIC:     0.500000      " + baseMse + "  " + baseSic + "\n\n";
  const char* labels[3] = {"HAC Std Error (Newey/West)   ", "HAC Std Error (Parzen)       ",
                           "HAC Std Error (Quad. Spect.) "};
  for (const FixtureNetwork& n : nets) {
    std::snprintf(b, sizeof b, "\n  Hiddens%3d:       MSE = %s      SIC = %s\n", n.h, n.mse.c_str(), n.sic.c_str());
    s += b;
    if (!n.exps.empty()) s += "     Lyapunov Exponents:\n";
    for (size_t i = 0; i < n.exps.size(); ++i) {
      std::snprintf(b, sizeof b, "        lambda(%2zu) =             %s\n", i + 1, n.exps[i].lambda.c_str());
      s += b;
      const std::string* se[3] = {&n.exps[i].nw, &n.exps[i].pz, &n.exps[i].qs};
      for (int k = 0; k < 3; ++k) {
        if (*se[k] == "NA")
          s += std::string("           ") + labels[k] + "             NA\n";
        else
          s += std::string("           ") + labels[k] + "     " + *se[k] + "\n";
      }
    }
    s += "\n";
  }
  return s;
}

}  // namespace tarno::test
